#version 330 core
in vec2 vUV;
in vec4 vColor;
flat in float vShape;
out vec4 fragColor;
void main() {
  float a = vColor.a;
  if (vShape > 0.5 && vShape < 1.5) {
    vec2 p = vUV * 2.0 - 1.0;
    float r2 = dot(p, p);
    if (r2 >= 1.0) discard;
    a *= (1.0 - r2) * (1.0 - r2);
  } else if (vShape > 1.5) {
    float e = abs(vUV.y * 2.0 - 1.0);
    a *= 1.0 - e * e * e * e;
  }
  if (a <= 0.002) discard;
  fragColor = vec4(vColor.rgb, a);
}
