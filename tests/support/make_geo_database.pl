#!/usr/bin/perl
# Writes a small MaxMind-format database for the tests: make_geo_database.pl LAYOUT FILE.
#   maxmind: country (names with a Chinese one where given, iso_code) and
#            autonomous_system_number / autonomous_system_organization, as GeoLite2 has them
#   ipinfo:  the flat layout of IPinfo's lite files (country_code, asn "AS<n>", as_name)
# The loopback addresses the test proxies come out from stand for two countries.
use strict;
use warnings;
use utf8;
use MaxMind::DB::Writer::Tree;

my ($layout, $file) = @ARGV;
die "usage: $0 maxmind|ipinfo FILE\n" unless defined $file;

my %types = (
    country => 'map', names => 'map', iso_code => 'utf8_string', en => 'utf8_string',
    'zh-CN' => 'utf8_string', autonomous_system_number => 'uint32',
    autonomous_system_organization => 'utf8_string', country_code => 'utf8_string',
    asn => 'utf8_string', as_name => 'utf8_string',
);

my $tree = MaxMind::DB::Writer::Tree->new(
    ip_version => 6,
    record_size => 24,
    database_type => "Test-$layout",
    languages => ['en', 'zh-CN'],
    description => { en => 'proxyverify test database' },
    map_key_type_callback => sub { $types{ $_[0] } },
    # Loopback is reserved: the writer would leave it out.
    remove_reserved_networks => 0,
);

if ($layout eq 'maxmind') {
    $tree->insert_network('127.0.0.2/32', {
        country => { iso_code => 'CN', names => { en => 'China', 'zh-CN' => '中国' } },
        autonomous_system_number => 4134,
        autonomous_system_organization => 'Chinanet',
    });
    $tree->insert_network('127.0.0.3/32', {
        country => { iso_code => 'DE', names => { en => 'Germany' } },
        autonomous_system_number => 3320,
        autonomous_system_organization => 'Deutsche Telekom AG',
    });
    $tree->insert_network('2001:db8::/32', {
        country => { iso_code => 'JP', names => { en => 'Japan', 'zh-CN' => '日本' } },
    });
} elsif ($layout eq 'ipinfo') {
    $tree->insert_network('127.0.0.2/32',
        { country_code => 'CN', asn => 'AS4134', as_name => 'Chinanet' });
} else {
    die "unknown layout $layout\n";
}

open my $out, '>:raw', $file or die "$file: $!\n";
$tree->write_tree($out);
close $out or die "$file: $!\n";
