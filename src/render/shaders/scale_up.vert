#version 330 core
// One triangle over the whole target, its texture coordinates running over the part of the
// scene's texture that was drawn: from the centre of its first texel to that of its last, so
// bilinear filtering never reaches what lies beyond it.
uniform vec2 uFirst;  // texture coordinates of the first texel's centre
uniform vec2 uLast;   // and of the last one's
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vUv = mix(uFirst, uLast, p * 0.5 + 0.5);
  gl_Position = vec4(p, 0.0, 1.0);
}
