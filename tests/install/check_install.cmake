# Installs the build into PREFIX and checks the result: the game, its assets and sounds, the icon
# and a desktop entry that starts the installed game; then runs the installed game headless for a
# few seconds of game time on its own files. Run by ctest: cmake -DBUILD_DIR=... -DPREFIX=... -P this.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${out}")
endif()

foreach(f bin/passchain share/passchain/assets/levels/index.json
          share/passchain/assets/resources/VelmarInteractive/Tessary/TSYSettings.json
          share/passchain/sounds/MenusMusic.wav share/applications/passchain.desktop)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "the install has no ${f}")
  endif()
endforeach()
# The icon at every size the desktop's theme asks for, each a PNG of its own size.
foreach(size 16 32 48 64 128 256)
  set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/passchain.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "the install has no ${size}x${size} icon (${icon})")
  endif()
  file(READ "${icon}" header LIMIT 24 HEX)
  math(EXPR want "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" want "${want}")
  string(LENGTH "${want}" len)
  while(len LESS 8)
    set(want "0${want}")
    string(LENGTH "${want}" len)
  endwhile()
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452${want}${want}$")
    message(FATAL_ERROR "the ${size}x${size} icon is not a ${size} x ${size} PNG (header ${header})")
  endif()
endforeach()
if(EXISTS "${PREFIX}/share/passchain/assets/studio-catalog")
  message(FATAL_ERROR "the studio server's demo catalog was installed with the game")
endif()

file(READ "${PREFIX}/share/applications/passchain.desktop" entry)
foreach(line "Exec=\"${PREFIX}/bin/passchain\"" "Icon=passchain\n"
             "Type=Application" "Name=Pass Chain" "Categories=Game;")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()

# The installed game finds its assets and sounds beside its own folder, not in the source tree.
execute_process(COMMAND "${PREFIX}/bin/passchain" --headless --seconds 5 --data-dir "${PREFIX}/data"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed game failed (${result}):\n${out}")
endif()
foreach(good "assets in ${PREFIX}/share/passchain/assets" "sounds in ${PREFIX}/share/passchain/sounds")
  string(FIND "${out}" "${good}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed game does not use its installed files (\"${good}\"):\n${out}")
  endif()
endforeach()
foreach(bad "refused" "cannot be read" "is synthesized" "No level layout")
  string(FIND "${out}" "${bad}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the installed game reports \"${bad}\":\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "install into ${PREFIX} checked")
