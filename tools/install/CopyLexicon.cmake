# The bundled lexicon into the installation tree, with its signature when it has one (a stale
# one never stays).
file(REMOVE "${TO}/lexicon.json.sig")
file(COPY "${FROM}/lexicon.json" DESTINATION "${TO}")
if(EXISTS "${FROM}/lexicon.json.sig")
  file(COPY "${FROM}/lexicon.json.sig" DESTINATION "${TO}")
endif()
# Newer than what it was made from, so that the build does not make it again.
file(TOUCH "${TO}/lexicon.json")
