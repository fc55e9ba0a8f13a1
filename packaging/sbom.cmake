# kortab_sbom(ARTEFACT OUTPUT VERSION EPOCH COMPONENTS_FILE SELECTION): writes
# OUTPUT, the SPDX 2.3 JSON document of the release artefact ARTEFACT (a ZIP,
# tar.gz or .deb already made): the artefact with its SHA-256, kortab in it,
# and each component of COMPONENTS_FILE (sbom-components.json, which
# packaging/third_party.cmake writes) that SELECTION names ("all", "none", or
# a binary's name: the components built into it), with its version, licence
# and the Debian package it was built against. The document is made only of
# the artefact's bytes and what the build was given, so it is reproducible:
# its time is EPOCH (SOURCE_DATE_EPOCH) and its namespace is made from the
# artefact's digest. Included by the cmake -P scripts that make the artefacts.

function(kortab_sbom artefact output version epoch components_file selection)
  get_filename_component(artefact_name "${artefact}" NAME)
  file(SHA256 "${artefact}" digest)
  file(READ "${components_file}" components)
  # The time of the artefacts, not of this run.
  execute_process(COMMAND date -u -d "@${epoch}" +%Y-%m-%dT%H:%M:%SZ
                  OUTPUT_VARIABLE created OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "kortab_sbom: date cannot read SOURCE_DATE_EPOCH ${epoch}")
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9.-]" "-" artefact_id "${artefact_name}")

  set(doc "{}")
  macro(put path value)
    string(JSON doc SET "${doc}" ${path} "${value}")
  endmacro()
  put(spdxVersion "\"SPDX-2.3\"")
  put(dataLicense "\"CC0-1.0\"")
  put(SPDXID "\"SPDXRef-DOCUMENT\"")
  put(name "\"${artefact_name}\"")
  put(documentNamespace "\"https://kortab.example.org/spdx/${artefact_id}-${digest}\"")
  put(creationInfo "{\"created\": \"${created}\", \"creators\": [\"Organization: The kortab developers\", \"Tool: kortab-packaging-${version}\"]}")

  set(packages "[]")
  set(relationships "[]")
  set(licenses "[]")
  set(declared "MIT")
  string(JSON packages SET "${packages}" 0 "{\"SPDXID\": \"SPDXRef-Artefact-${artefact_id}\", \"name\": \"${artefact_name}\", \"packageFileName\": \"${artefact_name}\", \"versionInfo\": \"${version}\", \"supplier\": \"Organization: The kortab developers\", \"downloadLocation\": \"NOASSERTION\", \"filesAnalyzed\": false, \"checksums\": [{\"algorithm\": \"SHA256\", \"checksumValue\": \"${digest}\"}], \"licenseConcluded\": \"NOASSERTION\", \"copyrightText\": \"NOASSERTION\", \"primaryPackagePurpose\": \"ARCHIVE\"}")
  string(JSON packages SET "${packages}" 1 "{\"SPDXID\": \"SPDXRef-kortab\", \"name\": \"kortab\", \"versionInfo\": \"${version}\", \"supplier\": \"Organization: The kortab developers\", \"downloadLocation\": \"NOASSERTION\", \"filesAnalyzed\": false, \"licenseConcluded\": \"MIT\", \"licenseDeclared\": \"MIT\", \"copyrightText\": \"Copyright (c) 2026 The kortab developers\", \"primaryPackagePurpose\": \"LIBRARY\"}")
  string(JSON relationships SET "${relationships}" 0 "{\"spdxElementId\": \"SPDXRef-DOCUMENT\", \"relationshipType\": \"DESCRIBES\", \"relatedSpdxElement\": \"SPDXRef-Artefact-${artefact_id}\"}")
  string(JSON relationships SET "${relationships}" 1 "{\"spdxElementId\": \"SPDXRef-Artefact-${artefact_id}\", \"relationshipType\": \"CONTAINS\", \"relatedSpdxElement\": \"SPDXRef-kortab\"}")

  string(JSON count LENGTH "${components}")
  set(package_index 2)
  set(relationship_index 2)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON binaries GET "${components}" ${i} binaries)
      if(selection STREQUAL "none" OR (NOT selection STREQUAL "all" AND NOT binaries MATCHES "(^|, )${selection}(,|$)"))
        continue()
      endif()
      foreach(field name title license package version debian_version homepage)
        string(JSON ${field} GET "${components}" ${i} ${field})
      endforeach()
      # The purl of the Debian package, its version's + escaped.
      string(REPLACE "+" "%2B" purl_version "${debian_version}")
      string(JSON packages SET "${packages}" ${package_index} "{\"SPDXID\": \"SPDXRef-${name}\", \"name\": \"${title}\", \"versionInfo\": \"${version}\", \"downloadLocation\": \"NOASSERTION\", \"homepage\": \"${homepage}\", \"sourceInfo\": \"built against the Debian package ${package} ${debian_version} (source package ${name}), in ${binaries}\", \"filesAnalyzed\": false, \"licenseConcluded\": \"NOASSERTION\", \"licenseDeclared\": \"${license}\", \"copyrightText\": \"NOASSERTION\", \"externalRefs\": [{\"referenceCategory\": \"PACKAGE-MANAGER\", \"referenceType\": \"purl\", \"referenceLocator\": \"pkg:deb/debian/${package}@${purl_version}\"}], \"primaryPackagePurpose\": \"LIBRARY\"}")
      string(JSON relationships SET "${relationships}" ${relationship_index} "{\"spdxElementId\": \"SPDXRef-kortab\", \"relationshipType\": \"STATIC_LINK\", \"relatedSpdxElement\": \"SPDXRef-${name}\"}")
      math(EXPR package_index "${package_index} + 1")
      math(EXPR relationship_index "${relationship_index} + 1")
      string(APPEND declared " AND (${license})")
      if(license MATCHES "LicenseRef-public-domain")
        set(licenses "[{\"licenseId\": \"LicenseRef-public-domain\", \"name\": \"public domain\", \"extractedText\": \"The files that the Debian copyright file of the package marks as public-domain are in the public domain; THIRD-PARTY-NOTICES quotes that file.\"}]")
      endif()
    endforeach()
  endif()
  string(JSON packages SET "${packages}" 0 licenseDeclared "\"${declared}\"")
  put(packages "${packages}")
  put(relationships "${relationships}")
  string(JSON licenses_count LENGTH "${licenses}")
  if(licenses_count GREATER 0)
    put(hasExtractedLicensingInfos "${licenses}")
  endif()
  file(WRITE "${output}" "${doc}\n")
endfunction()
