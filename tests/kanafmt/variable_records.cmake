# Variable records against the same records as fixed records, and a large
# VB input on one thread and on many.
#
#   -DPROGRAM=path        the program; -DEMULATOR=... runs it (Wine)
#   -DEXAMPLES=dir        names.v.dat, names.vb.dat (blocks of at most 800
#                         bytes) and names.fixed.dat (records of 48 bytes): the
#                         same records, the reading at bytes 7 to 26
#   -DBAD_vb=file         a VB input whose second block descriptor is bad
#   -DBAD_v=file          a V input whose fourth record descriptor is bad
#   -DWORK=dir            where the inputs made and the outputs are kept
file(MAKE_DIRECTORY "${WORK}")
if(EMULATOR)
    set(ENV{WINEDEBUG} "-all")
endif()
set(problems "")

function(run name)
    execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGN}
        OUTPUT_FILE "${WORK}/${name}.out" ERROR_FILE "${WORK}/${name}.err" RESULT_VARIABLE status)
    set(${name}_status "${status}" PARENT_SCOPE)
endfunction()

# The data of each record of `file`, in hex, into `records`; with
# `block_size`, the file is in blocks, each checked: its descriptor the
# length of its records, no longer than `block_size`, and packed as full as
# it goes (the next record would not have fitted).
function(read_records file block_size records)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" end)
    set(found "")
    set(faults "")
    set(at 0)
    set(previous_block 0)  # the length of the block before, when it is to be checked
    while(at LESS end)
        set(block_end ${end})
        if(block_size)
            string(SUBSTRING "${hex}" ${at} 8 descriptor)
            math(EXPR length "0x${descriptor}")
            math(EXPR block_end "${at} + 2 * (${length} >> 16)")
            math(EXPR block_length "${length} >> 16")
            if(block_length GREATER block_size)
                string(APPEND faults "the block at ${at} is ${block_length} bytes, over ${block_size}\n")
            endif()
            math(EXPR at "${at} + 8")
        endif()
        set(first TRUE)
        while(at LESS block_end)
            string(SUBSTRING "${hex}" ${at} 4 length)
            math(EXPR length "0x${length}")
            if(first AND previous_block GREATER 0)
                math(EXPR with_next "${previous_block} + ${length}")
                if(NOT with_next GREATER block_size)
                    string(APPEND faults "the record at ${at} would have fitted in the block before\n")
                endif()
            endif()
            set(first FALSE)
            math(EXPR data_length "2 * (${length} - 4)")
            math(EXPR data_at "${at} + 8")
            string(SUBSTRING "${hex}" ${data_at} ${data_length} data)
            list(APPEND found "${data}")
            math(EXPR at "${at} + 2 * ${length}")
        endwhile()
        if(block_size)
            set(previous_block ${block_length})
        endif()
    endwhile()
    if(NOT at EQUAL end)
        string(APPEND faults "the last record runs past the end of the file\n")
    endif()
    set(${records} "${found}" PARENT_SCOPE)
    set(read_faults "${faults}" PARENT_SCOPE)
endfunction()

# The reading formatted wider than it is (each record 10 bytes longer) and
# narrower (8 bytes shorter, some readings cut): the variable records,
# without their descriptors and padded with 40 as the fixed records are,
# are the fixed records' results byte for byte; and --show gives the same
# lines.
foreach(width 30 12)
    run(fixed --encoding ebcdic --record-length 48 --field 7:20 --width ${width} --fixed
        "${EXAMPLES}/names.fixed.dat")
    run(v --encoding ebcdic --rdw --field 7:20 --width ${width} "${EXAMPLES}/names.v.dat")
    run(vb --encoding ebcdic --bdw --block-size 800 --field 7:20 --width ${width} "${EXAMPLES}/names.vb.dat")
    file(READ "${WORK}/fixed.out" fixed_hex HEX)
    math(EXPR padded "2 * (48 - 20 + ${width})")
    foreach(form v vb)
        if(NOT ${form}_status EQUAL 0 OR NOT fixed_status EQUAL 0)
            string(APPEND problems "--width ${width}: ${form} exit ${${form}_status}, fixed ${fixed_status}\n")
        endif()
        set(block_size 0)
        if(form STREQUAL vb)
            set(block_size 800)
        endif()
        read_records("${WORK}/${form}.out" ${block_size} records)
        if(read_faults)
            string(APPEND problems "--width ${width}, ${form}:\n${read_faults}")
        endif()
        list(LENGTH records count)
        if(NOT count EQUAL 40)
            string(APPEND problems "--width ${width}, ${form}: ${count} records, expected 40\n")
        endif()
        set(as_fixed "")
        foreach(data IN LISTS records)
            string(LENGTH "${data}" length)
            while(length LESS padded)
                string(APPEND data "40")
                math(EXPR length "${length} + 2")
            endwhile()
            string(APPEND as_fixed "${data}")
        endforeach()
        if(NOT as_fixed STREQUAL fixed_hex)
            file(WRITE "${WORK}/${form}-${width}.hex" "${as_fixed}")
            file(WRITE "${WORK}/fixed-${width}.hex" "${fixed_hex}")
            string(APPEND problems "--width ${width}: the ${form} records differ from the fixed ones "
                "(${WORK}/${form}-${width}.hex, ${WORK}/fixed-${width}.hex)\n")
        endif()
    endforeach()
    run(fixed_show --encoding ebcdic --record-length 48 --field 7:20 --width ${width} --show
        "${EXAMPLES}/names.fixed.dat")
    run(vb_show --encoding ebcdic --bdw --field 7:20 --width ${width} --show "${EXAMPLES}/names.vb.dat")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/fixed_show.out" "${WORK}/vb_show.out"
        RESULT_VARIABLE differs)
    if(differs)
        string(APPEND problems "--width ${width}: --show of the VB and the fixed records differ\n")
    endif()
endforeach()

# Blocks repacked smaller, with nothing to convert: every record as it was.
run(repacked --encoding ebcdic --bdw --block-size 300 --field 1:6 --width 6 "${EXAMPLES}/names.vb.dat")
read_records("${WORK}/repacked.out" 300 repacked)
read_records("${EXAMPLES}/names.vb.dat" 800 original)
if(read_faults OR NOT repacked STREQUAL original OR NOT repacked_status EQUAL 0)
    string(APPEND problems "--block-size 300: not the records of names.vb.dat in blocks of 300\n${read_faults}")
endif()

# About 1.8 MB of VB and of V (names.vb.dat and names.v.dat 1024 times
# over, which are VB and V too), each followed by an input with a bad
# descriptor after three records: the same output, messages, report and
# exit status on one thread and on eight; with nothing to convert the V
# records come back byte for byte, the rest copied after the bad
# descriptor.  (The copies of names.vb.dat one after another are not
# packed as full as they go, so their blocks are packed anew.)
foreach(form vb v)
    set(big "${WORK}/big.${form}")
    configure_file("${EXAMPLES}/names.${form}.dat" "${big}" COPYONLY)
    foreach(i RANGE 1 10)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${big}" "${big}" OUTPUT_FILE "${WORK}/twice")
        file(RENAME "${WORK}/twice" "${big}")
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${big}" "${BAD_${form}}" OUTPUT_FILE "${WORK}/bad.${form}")
endforeach()
# 40 records 1024 times, and three before the bad descriptor.
set(vb_args --bdw --block-size 800 --field 7:20 --width 30 --report)
set(vb_expected "^kanafmt: [^\n]*bad.vb:40964: the block descriptor at offset 1822857 \\(0x1BD089\\) holds 00 40 where 00 00 belong. the rest of the input, from offset 1822857 \\(0x1BD089\\), is copied unchanged\n.*records read +40964\n  records written +40964\n  errors +1\n")
set(v_args --rdw --field 1:6 --width 6)
set(v_expected "^kanafmt: [^\n]*bad.v:40964: the record descriptor at offset 1810565 \\(0x1BA085\\) gives the length 2, less than the 4 bytes of the descriptor itself. the rest of the input, from offset 1810565 \\(0x1BA085\\), is copied unchanged\n$")
set(vb_input "${WORK}/bad.vb")
set(v_input "${WORK}/bad.v")
# The same VB with a field past the end of every record: their errors use
# up the messages, and that of the bad descriptor is shown all the same;
# the report says where the errors are and what was copied.
set(capped_args --bdw --field 40:20 --report)
set(capped_input "${WORK}/bad.vb")
set(capped_expected "^(kanafmt: [^\n]*bad.vb:[0-9]+: the record is [0-9]+ bytes, too short for the field 40:20. written unchanged\n)+kanafmt: [^\n]*bad.vb:40964: the block descriptor at offset 1822857 \\(0x1BD089\\) holds 00 40 where 00 00 belong. the rest of the input, from offset 1822857 \\(0x1BD089\\), is copied unchanged\nkanafmt: 40943 further errors not shown\n.*  errors +40964\n  input [^\n]*bad.vb\n    errors +40964, the first in record 1, the last in record 40964\n    copied unchanged +from record 40964 at offset 1822857 \\(0x1BD089\\): 137 bytes, not read as records\n")
foreach(form vb capped v)
    run(one --threads 1 --encoding ebcdic ${${form}_args} "${${form}_input}")
    run(eight --threads 8 --encoding ebcdic ${${form}_args} "${${form}_input}")
    if(NOT one_status EQUAL 1 OR NOT eight_status EQUAL 1)
        string(APPEND problems "${form}: exit status ${one_status} and ${eight_status}, expected 1\n")
    endif()
    file(READ "${WORK}/one.err" err)
    if(NOT err MATCHES "${${form}_expected}")
        string(APPEND problems "${form}: the messages do not match ${${form}_expected}:\n${err}\n")
    endif()
    foreach(stream out err)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/one.${stream}" "${WORK}/eight.${stream}"
            RESULT_VARIABLE differs)
        if(differs)
            file(RENAME "${WORK}/one.${stream}" "${WORK}/${form}-one.${stream}")
            file(RENAME "${WORK}/eight.${stream}" "${WORK}/${form}-eight.${stream}")
            string(APPEND problems "${form}: standard ${stream} of --threads 1 and --threads 8 differ\n")
        endif()
    endforeach()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/eight.out" "${WORK}/bad.v"
    RESULT_VARIABLE differs)
if(differs)
    string(APPEND problems "v: the output is not the input\n")
endif()

# Blocks of more than 32767 bytes get the extended descriptor: its first
# bit 1, then the length in 31 bits, here as near 100000 as the records let
# the block come.
run(large_blocks --encoding ebcdic --bdw --block-size 100000 --field 1:6 --width 6 "${WORK}/big.vb")
file(READ "${WORK}/large_blocks.out" descriptor HEX LIMIT 4)
math(EXPR length "0x${descriptor} & 0x7FFFFFFF")
if(NOT descriptor MATCHES "^80" OR length GREATER 100000 OR length LESS 99900 OR NOT large_blocks_status EQUAL 0)
    string(APPEND problems "--block-size 100000: the first block descriptor is ${descriptor}\n")
endif()

if(problems)
    message(FATAL_ERROR "${problems}")
endif()
