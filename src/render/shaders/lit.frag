#version 330 core
#ifndef POINT_LIGHTS
#define POINT_LIGHTS 1
#endif
#ifndef TEXTURED
#define TEXTURED 1
#endif
#ifndef EMISSIVE
#define EMISSIVE 1
#endif
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
uniform vec4 uColor;
uniform float uEmission;
uniform int uUnlit;
uniform int uTextured;
uniform vec2 uTiling;
uniform sampler2D uTex;
uniform vec3 uLightDir;    // the way the light travels
uniform vec3 uLightColor;  // colour times intensity
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogScale;
uniform int uPointCount;
uniform vec3 uPointPos[4];
uniform vec3 uPointColor[4];
uniform float uPointRange[4];
out vec4 fragColor;
void main() {
  vec4 base = uColor;
#if TEXTURED
  if (uTextured != 0) base *= texture(uTex, vec2(vUV.x, 1.0 - vUV.y) * uTiling);
#endif
  if (uUnlit != 0) {
    fragColor = base;
    return;
  }
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 L = -uLightDir;
  float ndl = dot(n, L);
  // A little wrap keeps the shadowed side from going flat.
  float diffuse = clamp(ndl * 0.8 + 0.2, 0.0, 1.0);
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  vec3 toEye = uEye - vWorld;
  float eyeDistance2 = dot(toEye, toEye);
  vec3 V = toEye * inversesqrt(eyeDistance2);
  vec3 H = normalize(L + V);
  float h1 = max(dot(n, H), 0.0);
  float h2 = h1 * h1;
  float h4 = h2 * h2;
  float h8 = h4 * h4;
  float h16 = h8 * h8;
  float highlight = h16 * h16 * h16 * 0.22 * step(0.0, ndl);  // to the 48th
  float r1 = 1.0 - clamp(dot(n, V), 0.0, 1.0);
  float rim = r1 * r1 * r1 * 0.28;
  vec3 light = ambient + uLightColor * diffuse;
#if POINT_LIGHTS
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i] - vWorld;
    float dist = length(d);
    float att = clamp(1.0 - dist / max(uPointRange[i], 0.001), 0.0, 1.0);
    light += uPointColor[i] * max(dot(n, d / max(dist, 0.0001)), 0.0) * att * att;
  }
#endif
  vec3 c = base.rgb * light + uLightColor * highlight + uSkyAmbient * rim * 0.8;
#if EMISSIVE
  c = mix(c, base.rgb, uEmission) + base.rgb * uEmission * 0.35;
#endif
  float fog = 1.0 - exp2(-eyeDistance2 * uFogScale);  // 1 - e^-(distance × density)²
  c = mix(c, uFogColor, clamp(fog, 0.0, 0.85));
  fragColor = vec4(c, base.a);
}
