#pragma once
// The cosmic scenes, their kinds, and the small random helpers shared by
// the scene picks and the flying characters.
#include <array>
#include <cstdint>
#include <string_view>

namespace miravel {

struct Scene {
  std::string_view chinese;
  std::string_view english;
  std::int64_t kind;  // bit of the kinds mask; -1 for a scene no kind selects
};

// Row index = scene number (the shader numbers its scenes the same way).
inline constexpr std::array<Scene, 26> SCENES{{
    {"星空", "Starfield", -1},
    {"太陽", "Sun", 0},
    {"水星", "Mercury", 1},
    {"金星", "Venus", 1},
    {"地球", "Earth", 2},
    {"月球", "Moon", 2},
    {"火星", "Mars", 1},
    {"木星", "Jupiter", 1},
    {"土星", "Saturn", 1},
    {"天王星", "Uranus", 1},
    {"海王星", "Neptune", 1},
    {"冥王星", "Pluto", 1},
    {"比鄰星 b", "Proxima Centauri b", 3},
    {"TRAPPIST-1e", "TRAPPIST-1e", 3},
    {"克卜勒-452b", "Kepler-452b", 3},
    {"HD 189733 b", "HD 189733 b", 3},
    {"巨蟹座 55 e", "55 Cancri e", 3},
    {"飛馬座 51 b", "51 Pegasi b", 3},
    {"小行星帶", "Asteroid Belt", 4},
    {"流星雨", "Meteor Shower", 4},
    {"銀河", "Milky Way", 5},
    {"星雲", "Nebula", 6},
    {"仙女座星系", "Andromeda Galaxy", 7},
    {"星系團", "Galaxy Cluster", 8},
    {"深空", "Deep Field", 8},
    {"黑洞", "Black Hole", 9},
}};

struct CosmosKind {
  std::string_view name;
  std::string_view description;
};

// Row i is bit i of the kinds mask.
inline constexpr std::array<CosmosKind, 10> COSMOS_KINDS{{
    {"太陽", "日冕與日珥"},
    {"行星", "水金火木土天海冥"},
    {"地球與月球", "地球、月球"},
    {"系外行星", "六顆已知行星的想像"},
    {"小行星與流星", "小行星帶、流星雨"},
    {"銀河", "我們的銀河"},
    {"星雲", "彩色雲氣"},
    {"銀河外星系", "仙女座星系"},
    {"星系團與深空", "星系團、深空"},
    {"黑洞", "吸積盤與光子環"},
}};

// One xorshift64 step (shifts 13, 7, 17); returns the new state.
constexpr std::uint64_t xorshift64_step(std::uint64_t& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// The top 24 bits of a state as a float in [0, 1).
constexpr float unit_from_state(std::uint64_t x) { return static_cast<float>(x >> 40) * 5.9604645e-8f; }

}  // namespace miravel
