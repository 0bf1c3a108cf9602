// The program's exit statuses. Scripts act on them, and the manual's EXIT
// STATUS section lists each one (a test holds the two together): a new
// status is a new constant here and a new row there. Every function that
// gives the program's status returns one of these.
#pragma once

// A backup made, a report, help or version printed, a verify that found
// every file identical, a dry run that could go ahead.
constexpr int EXIT_DONE = 0;
// A refused command line (then the usage text), -h or -?, or no title name
// readable from the disc without -n.
constexpr int EXIT_USAGE = 1;
// The title name from the disc's volume label is generic or no directory name.
constexpr int EXIT_GENERIC_LABEL = 2;
// A rescue left blocks unreadable: the backup is otherwise complete.
constexpr int EXIT_UNREADABLE = 3;
// A verify found a file that differs, is missing or could not be compared.
constexpr int EXIT_DIFFERS = 4;
// A backup made whose VOBs still hold CSS-scrambled packs.
constexpr int EXIT_STILL_SCRAMBLED = 5;
// Every other failure or refusal, after its lines.
constexpr int EXIT_FAILED = 255;

// The status a run ended by signal_number shows its caller (and the record
// gives): the program raises the signal again, so the shell sees 128 + it.
// Example: record_finish_line(pieces, exit_status_of_signal(SIGINT), line);
constexpr int exit_status_of_signal(int signal_number) { return 128 + signal_number; }
