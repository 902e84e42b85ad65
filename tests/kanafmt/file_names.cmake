# Makes the files of kanafmt's file-name tests, in WORK, named as Windows
# users name theirs:
#
#   顧客.csv, 한국.txt,     inputs (UTF-8)
#   顧客 一覧.csv
#   顧客.dll, 한국.dll      copies of the module (.so on Linux)
#   日本/                   kanafmt, the module beside it and an input, in a
#                           folder named in Japanese
#   pattern/                the files of the wildcard tests: A.csv, b.csv,
#                           顧客.csv, 𠮷.csv (a character beyond U+FFFF), and,
#                           for no pattern to match, .hidden.csv, a folder
#                           d.csv and x.tsv
#   literal/                x*y.csv, a name with * that exists as written
#                           (as a Unix folder holds it), and xzy.csv, which
#                           x*y.csv would match as a pattern
#
#   -DPROGRAM=path kanafmt
#   -DMODULE=path  the built module
#   -DWORK=dir
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/日本" "${WORK}/pattern/d.csv" "${WORK}/literal")
get_filename_component(extension "${MODULE}" LAST_EXT)
get_filename_component(name "${MODULE}" NAME)
file(COPY_FILE "${MODULE}" "${WORK}/日本/${name}")
get_filename_component(program "${PROGRAM}" NAME)
file(COPY_FILE "${PROGRAM}" "${WORK}/日本/${program}")
file(COPY_FILE "${MODULE}" "${WORK}/顧客${extension}")
file(COPY_FILE "${MODULE}" "${WORK}/한국${extension}")
file(WRITE "${WORK}/顧客.csv" "名前,カナ\n山田,ﾔﾏﾀﾞ\n")
file(WRITE "${WORK}/한국.txt" "ｶﾝｺｸ\n")
file(WRITE "${WORK}/顧客 一覧.csv" "ｲﾁﾗﾝ\n")
file(WRITE "${WORK}/日本/顧客.csv" "東京,ﾄｳｷｮｳ\n")
foreach(file_value A.csv=ｱ b.csv=ｶ 顧客.csv=ｻ 𠮷.csv=ﾅ .hidden.csv=ﾀ x.tsv=ﾊ)
    string(REPLACE "=" ";" pair "${file_value}")
    list(GET pair 0 file)
    list(GET pair 1 value)
    file(WRITE "${WORK}/pattern/${file}" "${value}\n")
endforeach()
file(WRITE "${WORK}/literal/x*y.csv" "ﾊ\n")
file(WRITE "${WORK}/literal/xzy.csv" "ﾏ\n")
