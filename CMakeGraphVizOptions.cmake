# `cmake --graphviz=talvo.dot <build dir>` draws the areas and who links whom, without the outside
# libraries, the per-target pictures, the generated QML targets or the precompiled headers' holder.
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "^talvo_pch$;_autogen$;_other_files$;_qmllint;_qmltyperegistration;_qmlcache;_resources_;_tooling$;uiplugin_init$")
