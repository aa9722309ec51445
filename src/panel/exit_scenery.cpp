// The exit scenery row, last on the tunnel tab: exit picture on or off, a
// chosen picture or random ones from the folder, and the folder itself.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/app.h"
#include "exitview/exit_files.h"
#include "panel/file_choice.h"
#include "panel/panel_sections.h"
#include "platform/process.h"

namespace miravel::panel {

namespace {

// The folder's picture count, listed at most twice a second: a directory read
// in every frame would grow with the folder.
struct FolderCount {
  std::optional<double> listed_at;
  std::size_t count = 0;
};

std::size_t exit_folder_count(double now) {
  static FolderCount cached;
  if (!cached.listed_at || now - *cached.listed_at >= 0.5 || now < *cached.listed_at) {
    cached.count = list_exit_pictures().size();
    cached.listed_at = now;
  }
  return cached.count;
}

void open_exit_folder() {
  const std::optional<std::filesystem::path> folder = exit_picture_folder();
  if (!folder) return;
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);  // failures ignored: the opener still tries
  open_folder(*folder);
}

}  // namespace

void exit_scenery_section(PanelContext& ctx) {
  App& app = ctx.app;
  bool on = app.exit_scenery_on != 0;
  if (ImGui::Checkbox("出口風光", &on)) app.exit_scenery_on = on ? 1 : 0;
  hover_text("全程走完、停在強光一下之後，白光一閃，走出通道看到一張風景圖，畫面先往前衝再慢慢推近");
  ImGui::SameLine();
  choose_file_button(app, FileChoiceField::exit_picture);

  if (!app.exit_file.empty()) {
    ImGui::SameLine();
    label(chosen_file_label(app.exit_file), ctx.hint_color);
    hover_text(app.exit_file);
    ImGui::SameLine();
    if (ImGui::Button("改回資料夾隨機")) app.exit_file.clear();
  } else {
    const std::size_t count = exit_folder_count(ctx.now);
    ImGui::SameLine();
    if (count > 0) {
      label("從「終點風光」資料夾隨機挑（" + std::to_string(count) + " 張）", ctx.hint_color);
    } else {
      label("「終點風光」資料夾裡還沒有圖片", app.exit_scenery_on ? PANEL_WARN_COLOR : ctx.hint_color);
    }
  }

  ImGui::SameLine();
  if (ImGui::Button("打開資料夾")) open_exit_folder();
  hover_text("把想看到的風景圖（jpg、png、webp、bmp）放進 exe 旁邊的「終點風光」資料夾，沒指定圖片時每一趟隨機挑一張");

  if (app.exit_scenery_on && app.exit_view.error) {
    ImGui::SameLine();
    label(chosen_file_label(app.exit_view.loaded_path) + " 讀不出來");
    hover_text(*app.exit_view.error);
  }
}

}  // namespace miravel::panel
