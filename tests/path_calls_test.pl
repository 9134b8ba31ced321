#!/usr/bin/perl
# Lists every call in replace/ and cli/ that hands the system a path to look
# up (open, stat, realpath, std::filesystem, CreateFileW, an *at call from the
# current folder ...) and fails on any not in path_calls_allowed.txt, each
# allowed place with its reason. A name the user gave is followed once, by the
# resolver (replace/file/*/name_resolution.cpp); after it the program holds folders
# open and looks names up in them, so that no folder swapped for a link
# meanwhile can lead it elsewhere.
#
# Usage: path_calls_test.pl SOURCE_ROOT
use strict;
use warnings;

my $root = shift or die "usage: $0 SOURCE_ROOT\n";
my $calls = qr{
    (?<![\w.>])(?:::|std::)?
      (open|open64|creat|stat|stat64|lstat|realpath|canonicalize_file_name|opendir|fopen|freopen|
       access|eaccess|faccessat2|unlink|rename|remove|mkdir|rmdir|chmod|chown|lchown|truncate|
       readlink|symlink|link|statfs|statvfs|chdir|chroot|getxattr|setxattr|lgetxattr|lsetxattr|
       listxattr|llistxattr|removexattr|lremovexattr|mkstemp|mkfifo|mknod|utime|utimes|lutimes|
       execv|execvp|execve|dlopen|_wfopen|_wopen|_wstat)\s*\(
  | \b(AT_FDCWD)\b
  | \b(?:fs|filesystem)::(exists|is_directory|is_regular_file|is_symlink|symlink_status|status|
       directory_iterator|recursive_directory_iterator|canonical|weakly_canonical|absolute|remove|
       remove_all|rename|create_directory|create_directories|create_symlink|create_hard_link|copy|
       copy_file|file_size|resize_file|last_write_time|permissions|read_symlink|equivalent|space|
       current_path)\b
  | \b((?:i|o)?fstream)\b
  | \b(CreateFileW|CreateFileA|CreateFilePatiently|FindFirstFileW|FindFirstFileExW|
       GetFileAttributesW|GetFileAttributesExW|SetFileAttributesW|MoveFileW|MoveFileExW|
       ReplaceFileW|DeleteFileW|CreateDirectoryW|RemoveDirectoryW|CopyFileW|CreateHardLinkW|
       GetTempFileNameW)\b
}x;

my %allowed;
my $list = "$root/tests/path_calls_allowed.txt";
open(my $in, '<', $list) or die "$list: $!\n";
while (<$in>) {
  next if /^\s*(#|$)/;
  my ($file, $call, $count, $reason) = split(' ', $_, 4);
  die "$list:$.: FILE CALL COUNT REASON expected\n" unless defined $reason;
  $allowed{"$file $call"} = $count;
}

# Beside this script, wherever it is run from.
(my $here = $0) =~ s{[^/]*$}{};
$here = "./$here" unless $here =~ m{^/};
require "${here}source_files.pl";

my %found;
for my $file (Sources("$root/replace"), Sources("$root/cli")) {
  open(my $source, '<', $file) or die "$file: $!\n";
  local $/;
  my $text = <$source>;
  $text =~ s{/\*.*?\*/}{}gs;      # comments say what calls do, and call nothing
  $text =~ s{//[^\n]*}{}g;
  (my $name = $file) =~ s{^\Q$root\E/}{};
  while ($text =~ /$calls/g) {
    my $call = (grep { defined } ($1, $2, $3, $4, $5))[0];
    $found{"$name $call"}++;
  }
}

my $failed = 0;
for my $place (sort keys %found) {
  my $count = $allowed{$place} // 0;
  next if $found{$place} == $count;
  print "$place: $found{$place} call(s), $count allowed in $list\n";
  $failed = 1;
}
for my $place (sort keys %allowed) {
  next if exists $found{$place};
  print "$place: allowed in $list but no longer called: remove it from the list\n";
  $failed = 1;
}
print $failed ? "A path is looked up outside the resolver: see above.\n"
              : scalar(keys %found) . " places, each allowed with its reason.\n";
exit $failed;
