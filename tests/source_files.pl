# The C++ sources below a folder, for the checks that read the code
# (path_calls_test.pl, room_includes_test.pl). Only perl-base, which every
# Debian has: no File::Find.
use strict;
use warnings;

sub Sources {
  my ($folder) = @_;
  opendir(my $listing, $folder) or die "$folder: $!\n";
  my @names = sort grep { !/^\./ } readdir($listing);
  closedir($listing);
  return map { -d "$folder/$_" ? Sources("$folder/$_") : /\.(cpp|h)$/ ? ("$folder/$_") : () } @names;
}

1;
