#pragma once
// How a GL program is drawn, as far as the driver's compiled code for it
// depends on it, and drawing a program once that way ahead of time. No GL
// include.
#include <array>
#include <cstdint>
#include <string_view>

namespace miravel {

// How a program is drawn: the driver compiles a program's code anew for each
// target format, blending and kind of texture on each unit it samples, so a
// drawing made ahead loads no code only when all of that matches.
struct ProgramUse {
  enum class Texture : std::uint8_t { none, rgba8_linear, rgba16f_nearest, rgba32f_nearest };
  // The window's format, a half-float picture, or a table of full floats read back.
  enum class Target : std::uint8_t { window, rgba16f, rgba32f };
  // What one texture unit holds, and the sampler uniform that reads it (the
  // unit a sampler reads decides which texture's kind its code is for).
  struct Unit {
    Texture texture = Texture::none;
    std::string_view sampler;  // empty: no sampler is pointed at this unit
    friend bool operator==(const Unit&, const Unit&) = default;
  };
  static constexpr std::size_t UNITS = 2;

  bool premultiplied_blend = false;  // (ONE, ONE_MINUS_SRC_ALPHA); else blending off
  Target target = Target::window;
  std::array<Unit, UNITS> units{};
  friend bool operator==(const ProgramUse&, const ProgramUse&) = default;
};

// Gives the 2D texture bound to the active unit the storage and sampling of
// `kind` (its pixels, or none when `pixels` is null). The float pictures and
// tables the programs sample are made through this, so the textures of a
// drawing made ahead are of the same kind as the real ones; rgba8_linear is
// what gui::create_texture makes of a picture. Not for Texture::none.
void define_bound_texture(ProgramUse::Texture kind, int width, int height, const void* pixels);

// Gives back, at the end of its scope, the active texture unit and the 2D
// texture bound on each unit a ProgramUse describes.
class KeptTextureUnits {
 public:
  KeptTextureUnits();
  ~KeptTextureUnits();
  KeptTextureUnits(const KeptTextureUnits&) = delete;
  KeptTextureUnits& operator=(const KeptTextureUnits&) = delete;

 private:
  std::int32_t active_ = 0;
  std::array<std::int32_t, ProgramUse::UNITS> textures_{};
};

// Small targets and textures of every kind, to draw a program once per use
// (a 1 x 1 pixel) so that the driver makes its code for that use. Made and
// used with one GL context current; the caller's bindings are given back.
class UseTargets {
 public:
  UseTargets();  // needs the context current
  ~UseTargets();
  UseTargets(const UseTargets&) = delete;
  UseTargets& operator=(const UseTargets&) = delete;

  // Draws `program` once as `use` draws it: its target, its blending, and
  // on each unit a texture of the kind named with the sampler pointed at it.
  void draw(std::uint32_t program, const ProgramUse& use) const;
  // The state draw() sets, left set (draw() gives the caller's back).
  void bind(std::uint32_t program, const ProgramUse& use) const;

 private:
  std::uint32_t vao_ = 0;
  std::uint32_t half_float_fbo_ = 0, half_float_tex_ = 0;
  std::uint32_t table_fbo_ = 0, table_tex_ = 0;
  std::array<std::uint32_t, 4> sampled_{};  // one texture of each kind, by Texture value
};

}  // namespace miravel
