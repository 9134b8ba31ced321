#!/usr/bin/perl
# Fails on an include in replace/ that goes against the rooms' direction
# (replace/rooms.txt, the table the library's targets are linked from), and on
# a program (app/, cli/) that includes a header outside the library's
# interface (replace/interface.txt). The files at replace/'s top
# (replace_in_file.*) are the room "top" there. Also: only a system's half
# includes that system's headers (linux/, windows/).
#
# Usage: room_includes_test.pl SOURCE_ROOT
use strict;
use warnings;

my $root = shift or die "usage: $0 SOURCE_ROOT\n";

sub Lines {
  my ($file) = @_;
  open(my $in, '<', $file) or die "$file: $!\n";
  return grep { !/^\s*(#|$)/ } <$in>;
}

my $table = "replace/rooms.txt";
my %may_include;
for (Lines("$root/$table")) {
  my ($room, @below) = split;
  $may_include{$room} = {map { $_ => 1 } $room, @below};
}
# The direction itself: no room may reach back to itself through others.
sub Cycle {
  my ($room, @path) = @_;
  return (@path, $room) if grep { $_ eq $room } @path;
  for my $below (sort keys %{$may_include{$room} // {}}) {
    next if $below eq $room;
    my @cycle = Cycle($below, @path, $room);
    return @cycle if @cycle;
  }
  return ();
}
my @faults;
for my $room (sort keys %may_include) {
  for my $below (keys %{$may_include{$room}}) {
    push @faults, "$table: $room may include $below, which is not a room there"
        unless $may_include{$below};
  }
  my @cycle = Cycle($room);
  if (@cycle) {
    push @faults, "$table: the rooms go round: " . join(" -> ", @cycle);
    last;
  }
}

my %interface = map { (split)[0] => 1 } Lines("$root/replace/interface.txt");

# Beside this script, wherever it is run from.
(my $here = $0) =~ s{[^/]*$}{};
$here = "./$here" unless $here =~ m{^/};
require "${here}source_files.pl";

# Each #include "replace/..." of a file, with its line number.
sub Includes {
  my ($file) = @_;
  open(my $in, '<', "$root/$file") or die "$file: $!\n";
  my @found;
  while (<$in>) {
    push @found, [$., $1] if m{^\s*#\s*include\s+"(replace/[^"]+)"};
  }
  return @found;
}

for my $path (Sources("$root/replace")) {
  (my $file = $path) =~ s{^\Q$root\E/}{};
  my ($room, $half) = $file =~ m{^replace/([^/]+)/(?:(linux|windows)/)?};
  $room //= "top";
  if (!$may_include{$room}) {
    push @faults, "$file: replace/$room/ is not a room of $table: add it there";
    next;
  }
  for (Includes($file)) {
    my ($line, $header) = @$_;
    my ($to, $to_half) = $header =~ m{^replace/([^/]+)/(?:(linux|windows)/)?};
    $to //= "top";
    my $where = "$file:$line: includes $header";
    if (!$may_include{$to}) {
      push @faults, "$where: replace/$to/ is not a room of $table";
    } elsif (!$may_include{$room}{$to}) {
      my @allowed = sort grep { $_ ne $room } keys %{$may_include{$room}};
      push @faults, "$where, but $room may include "
          . (@allowed ? "only " . join(", ", @allowed) : "no other room") . " ($table)";
    }
    if (defined $to_half && ($half // '') ne $to_half) {
      push @faults, "$where: only $to_half/ code includes $to_half/ headers";
    }
  }
}

for my $program ("app", "cli") {
  for my $path (Sources("$root/$program")) {
    (my $file = $path) =~ s{^\Q$root\E/}{};
    for (Includes($file)) {
      my ($line, $header) = @$_;
      push @faults, "$file:$line: includes $header, which is not in the library's interface"
          . " (replace/interface.txt): include an interface header or add this one there"
          unless $interface{$header};
    }
  }
}
for my $header (sort keys %interface) {
  push @faults, "replace/interface.txt: $header does not exist" unless -f "$root/$header";
}

print "$_\n" for @faults;
print @faults ? scalar(@faults) . " include(s) against the rooms' rules: see above.\n"
              : "Every include in replace/, app/ and cli/ goes the rooms' way.\n";
exit(@faults ? 1 : 0);
