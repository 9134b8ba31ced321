# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all,
# for the two Linux programs that are packaged and the libraries they are made
# of: checked buffer calls, the stack protector, and relocations made read-only
# and all bound at start. Not under the sanitizers or libFuzzer, which bring
# their own checks and runtime, and not for Windows, whose MinGW runtime has
# none of these. Included once those targets exist.
if(NOT WIN32 AND NOT REMPLACER_SANITIZE AND NOT REMPLACER_FUZZ)
  # The library is every target of replace/: its rooms and their top.
  get_directory_property(library_targets DIRECTORY replace BUILDSYSTEM_TARGETS)
  foreach(target ${library_targets} replace_command remplacer_window remplacer remplacer_cli_lib
                 remplacer-cli)
    if(NOT TARGET ${target})
      continue()
    endif()
    # The checked calls need the optimiser, which a Debug build goes without.
    target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat
                                             -Werror=format-security)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL EXECUTABLE)
      target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
  endforeach()
endif()
