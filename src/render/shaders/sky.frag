#version 330 core
in vec2 vNdc;
in vec3 vRay;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uGround;
uniform int uOrtho;
out vec4 fragColor;
void main() {
  float h = uOrtho != 0 ? vNdc.y * 0.5 + 0.5 : normalize(vRay).y;
  vec3 c = h >= 0.0 ? mix(uHorizon, uZenith, pow(clamp(h, 0.0, 1.0), 0.55))
                    : mix(uHorizon, uGround, clamp(-h * 4.0, 0.0, 1.0));
  // A faint dither hides banding in the gradient.
  float n = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
  fragColor = vec4(c + (n - 0.5) / 255.0, 1.0);
}
