// Shader compilation and linking.
#include "render/shader.hpp"

#include <vector>

namespace render {
namespace {

// Returns the new shader object, or 0 with the driver's message in `log`. GL never names a shader
// 0, so Build can test the result directly, and a failed object is deleted here, not by the
// caller.
GLuint Compile(GLenum stage, const char* source, std::string& log) {
  GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed byte, so a driver that reports no log still gives a valid empty string.
    std::vector<char> text(size_t(std::max(len, 1)));
    glGetShaderInfoLog(s, GLsizei(text.size()), nullptr, text.data());
    log = text.data();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

ShaderProgram::~ShaderProgram() {
  if (program_) glDeleteProgram(program_);
}

bool ShaderProgram::Build(const std::string& name, const char* vertexSource, const char* fragmentSource,
                          std::string& error) {
  std::string log;
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
  if (!vs) {
    error = "shader '" + name + "': vertex stage: " + log;
    return false;
  }
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
  if (!fs) {
    glDeleteShader(vs);
    error = "shader '" + name + "': fragment stage: " + log;
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // A shader deleted while attached lives on until its program goes, so from here `p` is all there
  // is to release.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> text(size_t(std::max(len, 1)));
    glGetProgramInfoLog(p, GLsizei(text.size()), nullptr, text.data());
    error = "shader '" + name + "': link: " + text.data();
    glDeleteProgram(p);
    return false;
  }
  // The old program goes only once the new one has linked, so a failed Build leaves it usable.
  // Uniform locations taken from it do not carry over.
  if (program_) glDeleteProgram(program_);
  program_ = p;
  return true;
}

}  // namespace render
