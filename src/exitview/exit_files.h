#pragma once
// The exit-picture folder "終點風光" beside the program, and which of its
// entries count as pictures.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exitview/picture_decode.h"

namespace miravel {

inline constexpr std::string_view EXIT_PICTURE_FOLDER_NAME = "終點風光";

// The folder beside the executable; none when the executable's folder is unknown.
std::optional<std::filesystem::path> exit_picture_folder();

// The text after the last "." of a file name; none when there is no ".", when
// the only "." is the first character, or when the name ends with ".".
std::optional<std::string_view> file_name_extension(std::string_view name);

// The picture format of the extensions jpg, jpeg, jfif, png, bmp, webp in any
// ASCII letter case; nothing for anything else (non-UTF-8 bytes included).
std::optional<exitview::PictureFormat> picture_format_of(std::string_view extension);
// True when picture_format_of knows the extension.
bool is_picture_extension(std::string_view extension);
bool is_picture_name(std::string_view file_name);

// Next entry of the walk that is a picture file: a picture name, and a
// regular file once links are followed. Entries whose names or status cannot
// be read are skipped (a dangling link, a folder or a FIFO named x.jpg
// included). None at the end.
std::optional<std::filesystem::directory_entry> next_image_entry(std::filesystem::directory_iterator& it);

// Full paths of the picture files in folder, sorted by their UTF-8 bytes.
// Empty when the folder is missing or unreadable.
std::vector<std::filesystem::path> list_pictures_in(const std::filesystem::path& folder);

// list_pictures_in(exit_picture_folder()), empty without a folder.
std::vector<std::filesystem::path> list_exit_pictures();

}  // namespace miravel
