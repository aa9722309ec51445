#pragma once
// Display names of the choices. The settings file stores these texts; a
// row's index is the value used inside the program.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace miravel {

inline constexpr std::array<std::string_view, 7> STYLE_NAMES{"星雲", "水墨", "水彩", "塔羅", "幾何", "靈氣", "曲速"};
inline constexpr std::array<std::string_view, 3> WARP_COLOR_NAMES{"隨編號", "七彩變化", "單色"};
inline constexpr std::array<std::string_view, 4> MUSIC_MODE_NAMES{"雙耳節拍", "等時音", "純音", "檔案"};
inline constexpr std::array<std::string_view, 4> MODULATION_NAMES{"關閉", "柔和", "呼吸", "海浪"};
inline constexpr std::array<std::string_view, 4> EFFECT_SOUND_NAMES{"木魚", "頌缽", "引磬", "檔案"};
inline constexpr std::array<std::string_view, 3> END_SOUND_NAMES{"不敲", "頌缽", "引磬"};
// Row k is ambience bit k; row 0 means none.
inline constexpr std::array<std::string_view, 11> AMBIENCE_NAMES{"無",   "粉紅噪音", "棕噪音", "雨聲", "海浪", "海螺",
                                                                 "大雨", "打雷",     "水流",   "鳥叫", "蛙鳴"};
inline constexpr std::array<std::string_view, 6> SCENERY_KIND_NAMES{"太極八卦", "生命之花", "梅塔特隆立方體",
                                                                    "六芒星",   "蓮花",     "流光"};
inline constexpr std::array<std::string_view, 3> RING_WAVE_SHAPE_NAMES{"環形音波", "頻譜光冠", "音波漣漪"};
inline constexpr std::array<std::string_view, 4> BREATH_GUIDE_NAMES{"音調＋氣息", "音調", "氣息", "無"};
inline constexpr std::array<std::string_view, 3> BREATH_BACKGROUND_NAMES{"深色", "通道", "融入通道"};
// Rows of BREATH_BACKGROUND_NAMES.
inline constexpr std::uint64_t BREATH_BACKGROUND_DARK = 0;    // 深色
inline constexpr std::uint64_t BREATH_BACKGROUND_TUNNEL = 1;  // 通道
inline constexpr std::uint64_t BREATH_BACKGROUND_BLEND = 2;   // 融入通道
inline constexpr std::array<std::string_view, 3> COSMOS_MODE_NAMES{"有序", "隨機", "固定"};
inline constexpr std::array<std::string_view, 2> FLY_ORIENTATION_NAMES{"正立", "放射"};
inline constexpr std::array<std::string_view, 2> FLY_DIRECTION_NAMES{"遠→近", "近→遠"};
inline constexpr std::array<std::string_view, 2> FLY_PATH_NAMES{"直飛", "漩飛"};
inline constexpr std::array<std::string_view, 4> FLY_COLOR_NAMES{"金色", "白光", "七彩", "跟著風格"};

// Single colours of the 曲速 style (unmultiplied RGB, 0..1).
struct WarpMonoColor {
  std::string_view name;
  float r, g, b;
};
inline constexpr std::array<WarpMonoColor, 8> WARP_MONO_COLORS{{
    {"紅", 1.0f, 0.16f, 0.12f},
    {"橙", 1.0f, 0.48f, 0.1f},
    {"金", 1.0f, 0.78f, 0.25f},
    {"綠", 0.22f, 1.0f, 0.4f},
    {"青", 0.12f, 0.85f, 1.0f},
    {"藍", 0.22f, 0.38f, 1.0f},
    {"紫", 0.68f, 0.28f, 1.0f},
    {"粉", 1.0f, 0.35f, 0.7f},
}};

// Names of ambience rows 1..10 whose bit is set in `mask`, in bit order.
// Bit 0 and bits above 10 are ignored.
std::vector<std::string_view> ambience_names(std::uint32_t mask);

}  // namespace miravel
