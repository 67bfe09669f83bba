# NEWS is the one place a release is named: its first entry gives the
# project's version (the programs' --version, the package) and every entry
# becomes a release of the metainfo and an entry of the Debian changelog.
#
# An entry is a heading line "fmreader VERSION (YYYY-MM-DD)", a blank line,
# then items "  * text" whose further lines are indented by four spaces. The
# changelog dates a release at 12:00 UTC; "(YYYY-MM-DD HH:MM)" gives another
# time, for two releases of one day (the changelog's dates must grow).

# Sets FM_VERSION and FM_RELEASE_DATE from the first entry.
function(fm_news_version news)
  file(READ ${news} text)
  if(NOT text MATCHES "^fmreader ([0-9]+\\.[0-9]+(\\.[0-9]+)?) \\(([0-9]+-[0-9]+-[0-9]+)( [0-9:]+)?\\)\n")
    message(FATAL_ERROR "${news} must begin with \"fmreader VERSION (YYYY-MM-DD)\"")
  endif()
  set(FM_VERSION ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(FM_RELEASE_DATE ${CMAKE_MATCH_3} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${news})
endfunction()

# "Wed, 16 Dec 2026 12:00:00 +0000" for YYYY-MM-DD and HH:MM (the changelog's date form).
function(fm_rfc2822_date date time out)
  string(REGEX MATCH "^([0-9]+)-0*([0-9]+)-0*([0-9]+)$" _ ${date})
  set(y ${CMAKE_MATCH_1})
  set(m ${CMAKE_MATCH_2})
  set(d ${CMAKE_MATCH_3})
  # Day of the week (Sakamoto's method), 0 = Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${m} - 1")
  list(GET offsets ${i} t)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR wd "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${t} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${wd} day)
  list(GET months ${i} month)
  string(REGEX MATCH "^[0-9]+" year ${date})
  if(d LESS 10)
    set(d "0${d}")
  endif()
  set(${out} "${day}, ${d} ${month} ${year} ${time}:00 +0000" PARENT_SCOPE)
endfunction()

# Sets releases_xml (the metainfo's <release> elements) and changelog (the
# Debian changelog's text, maintainer as given) from every entry.
function(fm_news_releases news maintainer)
  file(READ ${news} text)
  string(REGEX MATCHALL "(^|\n)fmreader [0-9.]+ \\([0-9-]+( [0-9:]+)?\\)\n" heads "${text}")
  set(xml "")
  set(changelog "")
  set(rest "${text}")
  foreach(head IN LISTS heads)
    string(STRIP "${head}" head)
    string(REGEX MATCH "^fmreader ([0-9.]+) \\(([0-9-]+)( ([0-9:]+))?\\)$" _ "${head}")
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    set(time ${CMAKE_MATCH_4})
    if(NOT time)
      set(time 12:00)
    endif()
    # The entry's body: from after its heading to the next heading.
    string(FIND "${rest}" "${head}\n" start)
    string(LENGTH "${head}\n" headLength)
    math(EXPR start "${start} + ${headLength}")
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(REGEX MATCH "\nfmreader [0-9.]+ \\(" next "${rest}")
    if(next)
      string(FIND "${rest}" "${next}" end)
      string(SUBSTRING "${rest}" 0 ${end} body)
    else()
      set(body "${rest}")
    endif()
    string(STRIP "${body}" body)

    fm_rfc2822_date(${date} ${time} stamp)
    string(APPEND changelog
           "fmreader (${version}) unstable; urgency=medium\n\n  ${body}\n\n -- ${maintainer}  ${stamp}\n\n")

    string(REPLACE "&" "&amp;" items "${body}")
    string(REPLACE "<" "&lt;" items "${items}")
    string(REPLACE ">" "&gt;" items "${items}")
    string(REGEX REPLACE "\n    " " " items "${items}")
    string(REGEX REPLACE "^\\* " "" items "${items}")
    string(REGEX REPLACE "\n +\\* " "</li>\n          <li>" items "${items}")
    string(APPEND xml "    <release version=\"${version}\" date=\"${date}\">
      <description>
        <ul>
          <li>${items}</li>
        </ul>
      </description>
    </release>
")
  endforeach()
  string(STRIP "${xml}" xml)
  string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
  set(releases_xml "${xml}" PARENT_SCOPE)
  set(changelog "${changelog}" PARENT_SCOPE)
endfunction()
