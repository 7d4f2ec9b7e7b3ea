# Runs skingen twice and checks that both runs write the same 50 pictures with the slot
# sizes of the windows, and in @2 the same at twice the size; then checks that the committed
# skin folder has the same sets.
# Inputs: SKINGEN (the tool), WORK (scratch folder), COMMITTED (the project's skin folder).

# name width height colour-type (2 = RGB for opaque backgrounds, 6 = RGBA for buttons)
set(pictures
    "back 890 560 2" "regback 600 230 2" "getpback 275 230 2" "infoback 980 700 2"
    "login0 74 57 6" "login1 74 57 6" "getp0 83 57 6" "getp1 83 57 6"
    "reg0 238 41 6" "reg1 238 41 6" "close00 26 26 6" "close01 26 26 6"
    "regy0 66 35 6" "regy1 66 35 6" "regn0 66 35 6" "regn1 66 35 6"
    "min0 16 14 6" "min1 16 14 6" "close10 16 14 6" "close11 16 14 6")
foreach(n RANGE 9)
    foreach(state 0 1 2)
        list(APPEND pictures "bt${n}${state} 76 75 6")
    endforeach()
endforeach()

function(check_picture file width height type)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "missing ${file}")
    endif()
    file(READ "${file}" head LIMIT 26 HEX)
    string(SUBSTRING "${head}" 0 16 signature)
    string(SUBSTRING "${head}" 24 8 chunk)
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452")
        message(FATAL_ERROR "${file} is not a PNG picture")
    endif()
    string(SUBSTRING "${head}" 32 8 w)
    string(SUBSTRING "${head}" 40 8 h)
    string(SUBSTRING "${head}" 50 2 t)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    math(EXPR t "0x${t}")
    if(NOT w EQUAL width OR NOT h EQUAL height OR NOT t EQUAL type)
        message(FATAL_ERROR
            "${file}: ${w}x${h} colour type ${t}, expected ${width}x${height} type ${type}")
    endif()
endfunction()

function(check_set dir scale)
    file(GLOB present LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
    list(LENGTH present count)
    list(LENGTH pictures expected)
    if(NOT count EQUAL expected)
        message(FATAL_ERROR "${dir} holds ${count} files, expected ${expected}: ${present}")
    endif()
    foreach(entry IN LISTS pictures)
        string(REPLACE " " ";" fields "${entry}")
        list(GET fields 0 name)
        list(GET fields 1 width)
        list(GET fields 2 height)
        list(GET fields 3 type)
        math(EXPR width "${width} * ${scale}")
        math(EXPR height "${height} * ${scale}")
        check_picture("${dir}/${name}.png" ${width} ${height} ${type})
    endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK}")
foreach(run first second)
    execute_process(COMMAND "${SKINGEN}" "${WORK}/${run}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "skingen failed (${status}) on its ${run} run")
    endif()
    check_set("${WORK}/${run}" 1)
    check_set("${WORK}/${run}/@2" 2)
endforeach()

foreach(entry IN LISTS pictures)
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 name)
    foreach(set "" "@2/")
        file(SHA256 "${WORK}/first/${set}${name}.png" a)
        file(SHA256 "${WORK}/second/${set}${name}.png" b)
        if(NOT a STREQUAL b)
            message(FATAL_ERROR "${set}${name}.png differs between two runs")
        endif()
    endforeach()
endforeach()

check_set("${COMMITTED}" 1)
check_set("${COMMITTED}/@2" 2)
file(REMOVE_RECURSE "${WORK}")
