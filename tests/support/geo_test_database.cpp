/*
 * Has a Perl script, run through the shell, write a small database for the chosen layout, and
 * returns the file's path.
 */
#include "tests/support/geo_test_database.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/scratch_directory.h"

#ifndef PV_TEST_SUPPORT_DIR
#error "PV_TEST_SUPPORT_DIR must name the folder of the test support's sources"
#endif

namespace testbed {

std::string MakeGeoDatabase(const ScratchDirectory& directory, GeoLayout layout)
{
    const char* name = layout == GeoLayout::MaxMind ? "maxmind" : "ipinfo";
    std::string path = (directory.path() / (std::string(name) + ".mmdb")).string();
    // The single quotes keep a path with spaces in one piece for the shell that std::system
    // starts.
    const std::string command = std::string("perl '") + PV_TEST_SUPPORT_DIR +
                                "/make_geo_database.pl' " + name + " '" + path + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("could not write a test database: " + command);
    return path;
}

} // namespace testbed
