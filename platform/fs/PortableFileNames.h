#pragma once
// Names of files made from names the user did not choose for the file system
// (a workbook's module names), so that the files can be written here, copied to
// any common file system and checked out on it without two becoming one.
#include <string>
#include <vector>

namespace tolvarin::fs {

struct NameAndExtension {
    std::string name;       // UTF-8, as the user knows it
    std::string extension;  // without the dot; taken as it is
};

// One file name per entry, in order: the name with each character no common file
// system takes in a name ('/', '\', ':', '*', '?', '"', '<', '>', '|', control
// characters, bytes that are not UTF-8) turned into '_', a leading '.' and a
// trailing '.' or blank too; "_" for an empty name. A name that would be longer
// than 255 bytes with its extension is cut, at the start of a character, to fit.
// A name that then equals an earlier one without regard to case gets "~2", "~3",
// ... before its extension, cut further where that needs the room.
std::vector<std::string> PortableFileNames(const std::vector<NameAndExtension>& entries);

}  // namespace tolvarin::fs
