#pragma once
// Small MaxMind-format databases written for a test by make_geo_database.pl (Debian's
// libmaxmind-db-writer-perl): 127.0.0.2 is in China ("中国", AS4134 Chinanet), 127.0.0.3 in
// Germany (no Chinese name, AS3320 Deutsche Telekom AG), 2001:db8::/32 in Japan ("日本").

#include <string>

namespace testbed {

class ScratchDirectory;

enum class GeoLayout {
    MaxMind, // GeoLite2's country and ASN records in one file
    IpInfo,  // IPinfo lite's flat records; only 127.0.0.2
};

// The database's path in `directory`; throws std::runtime_error when it could not be written.
[[nodiscard]] std::string MakeGeoDatabase(const ScratchDirectory& directory, GeoLayout layout);

} // namespace testbed
