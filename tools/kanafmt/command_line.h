// kanafmt's command line as the system hands it over, before the options
// are read: every argument in UTF-8, and on Windows the wildcards expanded
// that a Unix shell would have expanded.
#pragma once

#include <string>
#include <vector>

// The arguments of the run in UTF-8.  On Windows they are taken from the
// system in UTF-16 (GetCommandLineW), so that a name in any script arrives
// whole whatever the ANSI code page; elsewhere they are argv as it is.
class arguments {
public:
    arguments(int argc, char **argv);
    arguments(const arguments &) = delete;
    arguments &operator=(const arguments &) = delete;

    int count() const { return static_cast<int>(pointers_.size()) - 1; }
    // argv's form: count() strings, then a null pointer.
    char **values() { return pointers_.data(); }

private:
    std::vector<std::string> text_;
    std::vector<char *> pointers_;
};

// cmd.exe and PowerShell hand a wildcard to the program as it was typed.  On
// Windows each input name that is a pattern is replaced by the files it
// matches, as a Unix shell would expand it:
//
// - A name is a pattern when its last part (after the last \, / or a
//   drive's colon) holds * or ?: * stands for any run of characters, ? for
//   one character; [ and ] are plain characters, as in Windows names.  A
//   name that exists as it is written (its folder lists it so) is never a
//   pattern.  The folder part is taken as written: wildcards in folders are
//   not expanded.
// - A pattern matches files, not folders, and, as in a Unix shell, a name
//   that begins with '.' only when the pattern does too.  Letters match in
//   either case, as Windows compares file names.
// - The files matched come in the order of their names' characters (the
//   order of a Unix shell in the C locale), each as the folder part written
//   followed by its name.
//
// A pattern that matches no file is an error: its message is printed
// ("kanafmt: no file matches the pattern *.csv") and false returned, and
// the run formats nothing.  Elsewhere the shell has expanded the names
// before kanafmt starts, and `files` is left as it is.
bool expand_file_patterns(std::vector<std::string> &files);
