#version 330 core
// As plain as a scaling pass can be: a software rasterizer draws it at a fraction of the cost
// of one that works on the colour.
uniform sampler2D uScene;
in vec2 vUv;
out vec4 fragColor;
void main() { fragColor = texture(uScene, vUv); }
