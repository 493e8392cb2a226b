#version 330 core
// SLOTS: a bit for each texture slot (1 to 7) the draw samples; SHAPED: some quad has the
// rounded-rectangle mask; RADIAL: some quad has a radial fill; OPAQUE: every quad covers its
// pixels whole with an opaque colour (drawn without blending, and nothing is discarded).
#ifndef SLOTS
#define SLOTS 254
#define SHAPED 1
#define RADIAL 1
#define OPAQUE 0
#endif
in vec2 vUV;
in vec4 vColor;
in vec2 vLocal;
flat in vec4 vShape;
flat in vec4 vFill;
uniform sampler2D uTex1, uTex2, uTex3, uTex4, uTex5, uTex6, uTex7;
out vec4 fragColor;
const float kTau = 6.28318530718;
void main() {
  // Derivatives taken outside the branches below keep the samples filtered correctly.
  vec2 dx = dFdx(vUV), dy = dFdy(vUV);
  int slot = int(vShape.w + 0.5);
  vec4 c = vec4(1.0);
#if (SLOTS & 2) != 0
  if (slot == 1) c = vec4(1.0, 1.0, 1.0, textureGrad(uTex1, vUV, dx, dy).r);
#endif
#if (SLOTS & 4) != 0
  if (slot == 2) c = textureGrad(uTex2, vUV, dx, dy);
#endif
#if (SLOTS & 8) != 0
  if (slot == 3) c = textureGrad(uTex3, vUV, dx, dy);
#endif
#if (SLOTS & 16) != 0
  if (slot == 4) c = textureGrad(uTex4, vUV, dx, dy);
#endif
#if (SLOTS & 32) != 0
  if (slot == 5) c = textureGrad(uTex5, vUV, dx, dy);
#endif
#if (SLOTS & 64) != 0
  if (slot == 6) c = textureGrad(uTex6, vUV, dx, dy);
#endif
#if (SLOTS & 128) != 0
  if (slot == 7) c = textureGrad(uTex7, vUV, dx, dy);
#endif
  c *= vColor;
#if SHAPED
  if (vShape.z >= 0.0) {
    // Rounded rectangle, anti-aliased over one pixel.
    vec2 q = abs(vLocal) - vShape.xy + vShape.z;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
  }
#endif
#if RADIAL
  if (vFill.x > 0.5) {
    // Radial fill: the share of the turn from the start angle in the fill's direction.
    float a = atan(vLocal.y, vLocal.x);
    float rel = mod((a - vFill.z) * vFill.w, kTau);
    if (rel > vFill.y * kTau) discard;
  }
#endif
#if !OPAQUE
  if (c.a <= 0.0) discard;
#endif
  fragColor = c;
}
