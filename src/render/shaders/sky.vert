#version 330 core
uniform mat4 uInvViewProj;
out vec2 vNdc;
out vec3 vRay;
void main() {
  // One triangle that covers the screen, at the far plane so that only the pixels no surface
  // covered are shaded.
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vNdc = p;
  // World-space view ray; linear across the screen, so it can be interpolated and normalised later.
  vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
  vRay = b.xyz / b.w - a.xyz / a.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
