// GLSL 330 programs: compiling, linking and looking up uniforms. Compile and link errors are
// returned as text that names the program, so a broken shader fails loudly at start-up.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace render {

class ShaderProgram {
 public:
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Compiles and links; false with `error` set (program name, stage and the driver's log).
  bool Build(const std::string& name, const char* vertexSource, const char* fragmentSource, std::string& error);
  void Use() const { glUseProgram(program_); }
  GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }
  GLuint id() const { return program_; }
  bool valid() const { return program_ != 0; }

 private:
  GLuint program_ = 0;
};

}  // namespace render
