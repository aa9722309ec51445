/*
 * Finds the exit-picture folder beside the executable and lists the files in it that can be shown.
 * Names are first judged by extension through picture_format_of. Entries are then kept only when
 * they resolve to regular files. The result is sorted by bytes, so its order does not depend on
 * the directory walk.
 */
#include "exitview/exit_files.h"

#include <algorithm>
#include <system_error>

#include "platform/paths.h"

namespace miravel {

std::optional<std::filesystem::path> exit_picture_folder() {
  const std::optional<std::filesystem::path> dir = executable_dir();
  if (!dir) return std::nullopt;
  return *dir / path_from_utf8(EXIT_PICTURE_FOLDER_NAME);
}

std::optional<std::string_view> file_name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Examples: "a.tar.gz" gives "gz", while ".jpg" and "photo." give none.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<exitview::PictureFormat> picture_format_of(std::string_view extension) {
  using exitview::PictureFormat;
  std::string lower(extension);
  // Only ASCII A–Z are lowered; other bytes stay as they are, so non-ASCII extensions never match.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "jpg" || lower == "jpeg" || lower == "jfif") return PictureFormat::jpeg;
  if (lower == "png") return PictureFormat::png;
  if (lower == "bmp") return PictureFormat::bmp;
  if (lower == "webp") return PictureFormat::webp;
  return std::nullopt;
}

bool is_picture_extension(std::string_view extension) { return picture_format_of(extension).has_value(); }

bool is_picture_name(std::string_view file_name) {
  const std::optional<std::string_view> ext = file_name_extension(file_name);
  return ext && is_picture_extension(*ext);
}

std::optional<std::filesystem::directory_entry> next_image_entry(std::filesystem::directory_iterator& it) {
  const std::filesystem::directory_iterator end;
  while (it != end) {
    // Copied before the increment, which moves the iterator on. A failed increment still lets this
    // entry be checked before the loop ends.
    const std::filesystem::directory_entry entry = *it;
    std::error_code ec;
    it.increment(ec);
    if (ec) it = end;  // the walk cannot go on past an unreadable entry
    // The iterator never yields "." or "..".
    const std::string name = entry.path().filename().native();
    if (!is_picture_name(name)) continue;
    // Only what can be shown counts: a dangling link, a folder or a device
    // named like a picture would be listed, counted and picked, and then fail.
    std::error_code status_ec;
    const std::filesystem::file_status status = entry.status(status_ec);  // follows links
    if (!status_ec && std::filesystem::is_regular_file(status)) return entry;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> list_pictures_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that cannot be opened gives an empty list, not an error.
  if (ec) return out;
  while (const std::optional<std::filesystem::directory_entry> e = next_image_entry(it)) out.push_back(e->path());
  // Byte order of UTF-8 is code-point order.
  std::sort(out.begin(), out.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
    // Comparing string_views uses char_traits, which compares bytes as unsigned char, so high
    // bytes sort after ASCII.
    return std::string_view(a.native()) < std::string_view(b.native());
  });
  return out;
}

std::vector<std::filesystem::path> list_exit_pictures() {
  const std::optional<std::filesystem::path> folder = exit_picture_folder();
  if (!folder) return {};
  return list_pictures_in(*folder);
}

}  // namespace miravel
