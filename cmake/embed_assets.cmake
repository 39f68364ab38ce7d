# Writes a C++ source holding the bytes of every file in FILES ("|"-separated), addressed by its
# bare name, with a strong validator (ETag) made from its bytes and, where it is worth it, a
# gzip-compressed copy made here once, so that the host answers a request that accepts gzip from
# memory without compressing anything. Run as:
#   cmake -DOUTPUT=<file.cpp> -DFILES=<a|b|c> -P embed_assets.cmake
string(REPLACE "|" ";" files "${FILES}")
get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
set(gzip_dir "${out_dir}/embedded-gzip")
file(MAKE_DIRECTORY "${gzip_dir}")
set(defs "")
set(table "")
set(index 0)

# "0x.., " per byte, 32 bytes a line; a trailing 0 keeps an empty file's array legal.
function(c_array hex var)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  set(${var} "${bytes}" PARENT_SCOPE)
endfunction()

foreach(path IN LISTS files)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  c_array("${hex}" bytes)
  string(APPEND defs "alignas(16) const unsigned char file_${index}[] = {\n${bytes}0};\n\n")
  # The validator names these exact bytes; the compressed copy gets one of its own.
  file(SHA256 "${path}" digest)
  string(SUBSTRING "${digest}" 0 20 tag)

  # gzip at its best level. The header's time stamp is zeroed, so that the same file always gives
  # the same bytes (and an unchanged set rewrites nothing). Kept only when it saves at least a
  # tenth: pictures that are compressed already go as they are.
  set(gzip_entry "{}, {}")
  if(size GREATER 0)
    set(packed "${gzip_dir}/${name}.gz")
    file(REMOVE "${packed}")
    file(ARCHIVE_CREATE OUTPUT "${packed}" PATHS "${path}" FORMAT raw COMPRESSION GZip
         COMPRESSION_LEVEL 9)
    file(READ "${packed}" gz_hex HEX)
    string(LENGTH "${gz_hex}" gz_hex_length)
    math(EXPR gz_size "${gz_hex_length} / 2")
    math(EXPR gz_tenths "${gz_size} * 10")
    math(EXPR nine_tenths "${size} * 9")
    if(gz_tenths LESS nine_tenths)
      string(SUBSTRING "${gz_hex}" 0 8 gz_head)
      string(SUBSTRING "${gz_hex}" 16 -1 gz_tail)
      c_array("${gz_head}00000000${gz_tail}" gz_bytes)
      string(APPEND defs "alignas(16) const unsigned char gzip_${index}[] = {\n${gz_bytes}0};\n\n")
      set(gzip_entry "{reinterpret_cast<const char*>(gzip_${index}), ${gz_size}}, \"\\\"${tag}-gz\\\"\"")
    endif()
  endif()
  string(APPEND table "    {\"${name}\", {reinterpret_cast<const char*>(file_${index}), ${size}}, \"\\\"${tag}\\\"\", ${gzip_entry}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  set(table_decl "const embedded_file* const table = nullptr;\nconstexpr std::size_t table_size = 0;")
else()
  set(table_decl "const embedded_file table[] = {\n${table}};\nconstexpr std::size_t table_size = ${index};")
endif()
set(content "// Generated at build time from the client files; do not edit.\n#include \"http/assets.hpp\"\n\n#include <cstddef>\n\nnamespace host {\nnamespace {\n\n${defs}${table_decl}\n\n}  // namespace\n\nstd::span<const embedded_file> embedded_files() noexcept { return {table, table_size}; }\n\n}  // namespace host\n")
# Rewrite only on change, so an unchanged asset set does not recompile anything.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
