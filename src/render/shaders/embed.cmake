# Turns one GLSL file into a header holding its text, byte for byte, as
# render::shader_text::<file name with '.' as '_'> (a string literal), so that the
# program carries its shaders and needs no file at run time.
#   cmake -DINPUT=<file.glsl> -DOUTPUT=<header> -P embed.cmake
get_filename_component(name "${INPUT}" NAME)
string(MAKE_C_IDENTIFIER "${name}" ident)
file(READ "${INPUT}" hex HEX)
# Every byte as a hex escape: each ends where the next backslash starts.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
# Sixteen bytes a line.
string(REPEAT "\\\\x.." 16 line)
string(REGEX REPLACE "(${line})" "\\1\"\n    \"" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
     "// Generated from src/render/shaders/${name} at build time; edit that file instead.\n"
     "#pragma once\n\nnamespace render::shader_text {\n"
     "inline constexpr char ${ident}[] =\n    \"${bytes}\";\n"
     "}  // namespace render::shader_text\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
