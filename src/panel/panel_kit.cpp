/*
 * Implements the panel's drawing kit on top of ImGui: texts, rows, selectable buttons, cards, and
 * clamped sliders and number fields. Texts and button captions are measured and drawn by hand
 * through the draw list, using the same font and size for both. fonts::need_ui_glyphs is called
 * first, so the text's characters are in the atlas. Buttons are invisible ImGui items, and
 * selectable_frame paints a fill and a frame over them. Value widgets edit a display copy and
 * write back only when the widget reports a change, going through accepted(), which clamps and
 * rounds.
 */
#include "panel/panel_kit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

#include "platform/ui/fonts.h"
#include "settings/ini_doc.h"
#include "settings/values.h"

namespace miravel::panel {

namespace {

// A size of 0 or below means the current ImGui font at the current font size. Both helpers test
// the size the same way, so measuring and drawing agree.
ImFont* font_for(float size) { return size > 0.0f ? fonts::ui_font(size) : ImGui::GetFont(); }
float size_or_default(float size) { return size > 0.0f ? size : ImGui::GetFontSize(); }

ImU32 text_color(gui::Rgba c) {
  // Through the style alpha, so a disabled group greys the text too.
  return ImGui::GetColorU32(gui::to_imgui_color4(c));
}

// Strong text is measured by the fonts module. Plain text is measured through the font with no
// wrap limit (FLT_MAX) and a wrap width of 0.
ImVec2 text_size(ImFont* font, float size, std::string_view text, bool strong) {
  if (strong) return fonts::strong_text_size(size, text);
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void draw_text(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 color, std::string_view text, bool strong) {
  if (strong) {
    fonts::add_strong_text(dl, size, pos, color, text);
    return;
  }
  dl->AddText(font, size, pos, color, text.data(), text.data() + text.size());
}

// The look of a selectable button or card over the last item: the selection
// fill and frame while selected, only the hover fill while hovered, nothing
// otherwise.
void selectable_frame(bool selected) {
  // Hover and active state are read from the last item, so this call must come right after the
  // button it decorates.
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  if (!selected && !hovered) return;
  const ImGuiStyle& st = ImGui::GetStyle();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  // Held wins over hovered. A selected item that is neither held nor hovered gets the plain header
  // fill.
  const ImGuiCol fill = held ? ImGuiCol_HeaderActive : hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header;
  dl->AddRectFilled(a, b, ImGui::GetColorU32(fill), st.FrameRounding);
  if (selected) dl->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), st.FrameRounding, 0, 1.0f);
}

// A text item laid out like ImGui's own labels (baseline offset of the row),
// optionally strong.
void text_item(std::string_view text, gui::Rgba color, float size, bool strong) {
  fonts::need_ui_glyphs(text);
  // Works directly on the window cursor. A window that skips items draws nothing and does not move
  // the cursor.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  ImFont* font = font_for(size);
  const float px = size_or_default(size);
  const ImVec2 ts = text_size(font, px, text, strong);
  // On the row's text line, or centred on a row of taller items.
  const float centred = (window->DC.CurrLineSize.y - ts.y) * 0.5f;
  // Example: on a 26-point-high row with text 14 points high, centred is 6. The larger of that and
  // the baseline offset wins, so the text never sits above the row's text line.
  const ImVec2 pos(window->DC.CursorPos.x,
                   window->DC.CursorPos.y + std::max(window->DC.CurrLineTextBaseOffset, centred));
  const ImRect bb(pos, ImVec2(pos.x + ts.x, pos.y + ts.y));
  // ItemSize moves the cursor even when ItemAdd then clips the item, so the row keeps its layout
  // while scrolled out of view.
  ImGui::ItemSize(ts, 0.0f);
  if (!ImGui::ItemAdd(bb, 0)) return;
  draw_text(window->DrawList, font, px, pos, text_color(color), text, strong);
}

}  // namespace

// ---- text -----------------------------------------------------------------------------

void label(std::string_view text, gui::Rgba color, float size) { text_item(text, color, size, false); }
void hint(std::string_view text, float size) { text_item(text, PANEL_HINT_COLOR, size, false); }
void warn(std::string_view text, float size) { text_item(text, PANEL_WARN_COLOR, size, false); }
void strong_label(std::string_view text, gui::Rgba color, float size) { text_item(text, color, size, true); }

void heading_checkbox(const char* id, std::string_view text, bool& value) {
  ImGui::AlignTextToFramePadding();
  ImGui::Checkbox(id, &value);
  // Inner spacing puts the text close to its box, the way ImGui spaces a checkbox's own label.
  ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
  strong_label(text, PANEL_TITLE_COLOR);
  // The text is a separate item after the checkbox, so a click on it is caught here and flips the
  // value in the same frame.
  if (ImGui::IsItemClicked()) value = !value;
}

void row_label(std::string_view text, gui::Rgba color, float size) {
  ImGui::AlignTextToFramePadding();
  text_item(text, color, size, false);
}

void hover_text(std::string_view text) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  fonts::need_ui_glyphs(text);
  ImGui::BeginTooltip();
  // TextUnformatted keeps '%' and '##' in the text as written.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

void caption(std::string_view text) { text_item(text, PANEL_HINT_COLOR, CAPTION_TEXT_SIZE, false); }

// ---- rows -----------------------------------------------------------------------------

void row_separator() {
  // SameLine on both sides keeps the separator and the item after it on the current row.
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

void vertical_space(float points) {
  // The dummy is shortened by one ItemSpacing.y. Example: points 4 with a spacing of 3 gives a
  // 1-point dummy; a spacing at or above points gives a zero-height dummy.
  const float gap = points - ImGui::GetStyle().ItemSpacing.y;
  ImGui::Dummy(ImVec2(1.0f, gap > 0.0f ? gap : 0.0f));
}

// ---- buttons --------------------------------------------------------------------------

bool selectable_button(std::string_view text, bool selected, ButtonLook look) {
  fonts::need_ui_glyphs(text);
  ImFont* font = font_for(look.size);
  const float px = size_or_default(look.size);
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImVec2 ts = text_size(font, px, text, look.strong);
  const ImVec2 size(ts.x + st.FramePadding.x * 2.0f, ts.y + st.FramePadding.y * 2.0f);
  // The id comes from the text under the fixed "##sel", so the shown text is never read as an
  // ImGui label.
  ImGui::PushID(text.data(), text.data() + text.size());
  const bool clicked = ImGui::InvisibleButton("##sel", size);
  ImGui::PopID();
  // Painted before the text, so the text lies on top of the fill.
  selectable_frame(selected);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = ImGui::GetItemRectMin();
  draw_text(dl, font, px, ImVec2(a.x + st.FramePadding.x, a.y + st.FramePadding.y), text_color(look.color), text,
            look.strong);
  return clicked;
}

bool two_choice_pair(std::uint64_t& value, std::string_view label0, std::string_view label1, std::string_view hover0,
                     std::string_view hover1) {
  bool changed = false;
  // A click always sets the value but reports a change only when the value was different. For
  // example, a stored 2 clicked to 0 returns true, while 0 clicked to 0 returns false.
  if (selectable_button(label0, value == 0)) {
    changed = value != 0;
    value = 0;
  }
  hover_text(hover0);
  ImGui::SameLine();
  if (selectable_button(label1, value == 1)) {
    changed = changed || value != 1;
    value = 1;
  }
  hover_text(hover1);
  return changed;
}

void section_title_row(std::string_view title, gui::Rgba title_color, std::string_view description,
                       gui::Rgba description_color) {
  ImGui::AlignTextToFramePadding();
  strong_label(title, title_color);
  if (!description.empty()) {
    ImGui::SameLine();
    label(description, description_color, NOTE_TEXT_SIZE);
  }
}

CardLabelJob card_label_job(CardColors colors, std::string_view title,
                            std::span<const std::string_view> description_lines, bool selected) {
  CardLabelJob job;
  // One line for the title plus one line per description.
  job.lines.reserve(description_lines.size() + 1);
  job.lines.push_back({std::string(title), 15.0f, selected ? gui::rgb(255, 240, 205) : gui::rgb(225, 228, 240)});
  for (std::string_view line : description_lines) {
    job.lines.push_back({std::string(line), CAPTION_TEXT_SIZE, selected ? colors.selected : colors.unselected});
  }
  return job;
}

bool card_button(std::string_view id, const CardLabelJob& job, gui::Vec2 min_size, bool selected) {
  const ImGuiStyle& st = ImGui::GetStyle();
  ImVec2 content(0.0f, 0.0f);
  for (const CardLine& line : job.lines) {
    fonts::need_ui_glyphs(line.text);
    // Each line is measured at its own size. The content box is as wide as the widest line and as
    // high as all the line heights added together.
    const ImVec2 s = text_size(font_for(line.size), size_or_default(line.size), line.text, false);
    content.x = std::max(content.x, s.x);
    content.y += s.y;
  }
  // Example: content 120×40 with padding 8×4 and min_size 100×60 gives 136 (120+16) by 60 (the
  // minimum beats 48).
  const ImVec2 size(std::max(min_size.x, content.x + st.FramePadding.x * 2.0f),
                    std::max(min_size.y, content.y + st.FramePadding.y * 2.0f));
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool clicked = ImGui::InvisibleButton("##card", size);
  ImGui::PopID();
  // A card is a selectable button: unselected and not hovered, only its text.
  selectable_frame(selected);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = ImGui::GetItemRectMin();
  // The text block is left-aligned at the padding and centred vertically. With a 60-high card and
  // 40 points of text, it starts 10 points down.
  ImVec2 pos(a.x + st.FramePadding.x, a.y + (size.y - content.y) * 0.5f);
  for (const CardLine& line : job.lines) {
    ImFont* font = font_for(line.size);
    const float px = size_or_default(line.size);
    draw_text(dl, font, px, pos, text_color(line.color), line.text, false);
    pos.y += text_size(font, px, line.text, false).y;
  }
  return clicked;
}

// ---- input kit ------------------------------------------------------------------------

float round_to_decimals(float v, int decimals) {
  // Negative decimals, NaN and infinity pass through unchanged. Example: 2.345 with 1 decimal
  // scales to 23.45, rounds to 23, and gives 2.3.
  if (decimals < 0 || !std::isfinite(v)) return v;
  const double scale = std::pow(10.0, decimals);
  return static_cast<float>(std::round(static_cast<double>(v) * scale) / scale);
}

// The grid starts at lo, not at zero. Example: lo 0.5, step 2 and v 3.7 give 0.5 + round(1.6)·2 =
// 4.5. A zero, negative or non-finite step only clamps.
float snap_to_step(float v, float lo, float hi, float step) {
  double r = v;
  if (step > 0.0f && std::isfinite(step)) {
    r = static_cast<double>(lo) + std::round((static_cast<double>(v) - lo) / step) * step;
  }
  // Written as !(r >= lo) so that NaN also becomes lo.
  if (!(r >= lo)) r = lo;
  if (r > hi) r = hi;
  return static_cast<float>(r);
}

std::string number_format(int decimals, std::string_view suffix) {
  // More than 9 decimals is cut to 9.
  std::string f = decimals < 0 ? "%g" : "%." + std::to_string(std::min(decimals, 9)) + "f";
  for (char c : suffix) {
    // Every '%' in the suffix is doubled. Example: suffix "%" with 0 decimals gives "%.0f%%".
    if (c == '%') f += '%';
    f += c;
  }
  return f;
}

namespace {

// The value a slider or field wrote: kept in lo..hi at the shown precision;
// nothing for a non-finite result.
std::optional<float> accepted(float v, float lo, float hi, int decimals) {
  // Clamped both before and after rounding, because rounding can step past a bound that is not on
  // the shown grid. Example: hi 9.6 with 0 decimals takes 9.7 to 9.6, rounds it to 10, and clamps
  // back to 9.6.
  if (!std::isfinite(v)) return std::nullopt;
  v = std::clamp(v, lo, hi);
  v = round_to_decimals(v, decimals);
  return std::clamp(v, lo, hi);
}

// A non-finite stored value is shown as lo but stays stored until the widget reports a change.
float display_copy(float v, float lo) { return std::isfinite(v) ? v : lo; }

}  // namespace

bool percent_slider(const char* id, float& value, float width) {
  if (width > 0.0f) ImGui::SetNextItemWidth(width);
  // The slider works on 0..100. A change is rounded to a whole percent, so a drag that lands on
  // 42.6 stores 0.43.
  float shown = display_copy(value * 100.0f, 0.0f);
  if (!ImGui::SliderFloat(id, &shown, 0.0f, 100.0f, "%.0f", ImGuiSliderFlags_AlwaysClamp)) return false;
  const std::optional<float> v = accepted(shown, 0.0f, 100.0f, 0);
  if (!v) return false;
  value = *v / 100.0f;
  return true;
}

void percent_slider_with_sign(const char* id, float& value, float width) {
  percent_slider(id, value, width);
  ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
  label("%");
}

bool step_slider(const char* id, float& value, float lo, float hi, float step, int decimals, std::string_view suffix,
                 float width) {
  if (width > 0.0f) ImGui::SetNextItemWidth(width);
  float shown = display_copy(value, lo);
  const std::string format = number_format(decimals, suffix);
  if (!ImGui::SliderFloat(id, &shown, lo, hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp)) return false;
  // Refused before snapping, because snap_to_step would turn NaN into lo.
  if (!std::isfinite(shown)) return false;
  // Snapping comes first, then rounding to the shown decimals. Example: lo 0, step 0.25 and 1
  // decimal take 0.3 to 0.25 and then to 0.3.
  const std::optional<float> v = accepted(snap_to_step(shown, lo, hi, step), lo, hi, decimals);
  if (!v) return false;
  value = *v;
  return true;
}

bool whole_slider(const char* id, float& value, float lo, float hi, std::string_view suffix, float width) {
  return step_slider(id, value, lo, hi, 1.0f, 0, suffix, width);
}

bool number_field(const char* id, float& value, float lo, float hi, float speed, int decimals, std::string_view suffix,
                  float width) {
  if (width > 0.0f) ImGui::SetNextItemWidth(width);
  float shown = display_copy(value, lo);
  const std::string format = number_format(decimals, suffix);
  // DragFloat also accepts typed text. AlwaysClamp together with accepted() keeps the result
  // within lo..hi.
  if (!ImGui::DragFloat(id, &shown, speed, lo, hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp)) return false;
  const std::optional<float> v = accepted(shown, lo, hi, decimals);
  if (!v) return false;
  value = *v;
  return true;
}

std::optional<std::uint64_t> typed_whole_number(std::string_view text, std::uint64_t max) {
  text = trim_ini(text);
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Empty text, a lone '+', a minus sign or any other non-digit gives nothing, so the field keeps
  // its value.
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::optional<std::uint64_t> n = parse_whole_number(text);
  // Only digits, so a failed parse is a number beyond 64 bits: above max.
  if (!n || *n > max) return max;
  // Example with max 999999: "1234567" gives 999999, and " +42 " gives 42.
  return n;
}

namespace {

// The text being typed into a whole-number field (only one field has the
// keyboard at a time).
char g_typed[32] = {};

}  // namespace

bool whole_number_field(const char* id, std::uint64_t& value, std::uint64_t max, float width) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const ImGuiID gid = window->GetID(id);
  const ImGuiIO& io = ImGui::GetIO();
  // Typing starts as on ImGui's own drag fields (double click, or a click
  // with Ctrl), but the text is read by the whole-number rule, not by
  // ImGui's, which takes "+42" as "add 42" and "*2" as "double".
  const bool typing = ImGui::TempInputIsActive(gid);
  // Typing begins only if this id was hovered in the previous frame and the window is hovered, on
  // a double click or a Ctrl+click.
  const bool start = !typing && g.HoveredIdPreviousFrame == gid && ImGui::IsWindowHovered() &&
                     (io.MouseDoubleClicked[0] || (io.MouseClicked[0] && io.KeyCtrl));
  if (width > 0.0f) ImGui::SetNextItemWidth(width);
  if (typing || start) {
    // The text box takes the drag field's place, with the same width and frame height.
    const float w = ImGui::CalcItemWidth();
    const ImVec2 p = window->DC.CursorPos;
    const ImRect bb(p, ImVec2(p.x + w, p.y + ImGui::GetFrameHeight()));
    ImGui::ItemSize(bb, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(bb, gid)) return false;
    // The buffer is filled from the value only on the starting frame. Later frames keep what the
    // user has typed.
    if (start) std::snprintf(g_typed, sizeof g_typed, "%llu", static_cast<unsigned long long>(value));
    ImGui::TempInputText(bb, gid, id, g_typed, static_cast<int>(sizeof g_typed), ImGuiInputTextFlags_AutoSelectAll);
    // Taken when the field lets the keyboard go (Enter, Tab, a click
    // elsewhere); Esc puts the old text back, which changes nothing.
    if (ImGui::TempInputIsActive(gid)) return false;
    // Example with max 999999: "+42" stores 42, "abc" keeps the old value, and "99999999" stores
    // 999999.
    const std::optional<std::uint64_t> n = typed_whole_number(g_typed, max);
    if (!n || *n == value) return false;
    value = *n;
    return true;
  }
  // NoInput leaves typing to the branch above. The drag itself is clamped to 0..max.
  std::uint64_t shown = value;
  const std::uint64_t lo = 0;
  const bool changed = ImGui::DragScalar(id, ImGuiDataType_U64, &shown, 1.0f, &lo, &max, "%llu",
                                         ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
  if (!changed || shown == value) return false;
  // The min caps the written value at max.
  value = std::min(shown, max);
  return true;
}

// BeginDisabled and EndDisabled are both guarded by disabled_, so a group that was not disabled
// makes no ImGui call at either end.
DisabledGroup::DisabledGroup(bool disabled) : disabled_(disabled) {
  if (disabled_) ImGui::BeginDisabled(true);
}

DisabledGroup::~DisabledGroup() {
  if (disabled_) ImGui::EndDisabled();
}

}  // namespace miravel::panel
