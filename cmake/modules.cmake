# The module table: every module, its folder, and the modules it may use.
# Arrows run one way: a module uses only modules above it in this list.
# Each library (and the program `tintwell`, the last row) links exactly its
# row (tw_link_modules), and scripts/check_includes.py refuses an #include
# that its row does not list.
#
#          module          folder           uses
tw_module(base            base)
tw_module(platform        platform         base)
tw_module(platform_ui     platform/ui      base platform)
tw_module(platform_present platform/ui/present base platform platform_ui)
tw_module(xmp             xmp              base platform)
tw_module(dng             dng              base platform xmp)
tw_module(ormund_core     ormund/core      base platform)
tw_module(resources       resources        platform)
tw_module(chrel           chrel            base platform)
tw_module(mxjpeg          mxjpeg           base platform dng)
tw_module(fk              fk               base platform xmp dng mxjpeg)
tw_module(ormund_pixmaps  ormund/pixmaps   base platform ormund_core)
tw_module(ormund_drawing  ormund/drawing   base platform platform_ui ormund_core ormund_pixmaps)
tw_module(ormund_windows  ormund/windows   base platform platform_ui ormund_core ormund_pixmaps ormund_drawing)
tw_module(ormund_layout   ormund/layout    base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows)
tw_module(ormund_panes    ormund/panes     base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout)
tw_module(ormund_controls ormund/controls  base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes)
tw_module(ormund_lists    ormund/lists     base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes ormund_controls)
tw_module(source          source           base platform xmp dng ormund_core fk)
tw_module(tintwell_app    source/app       base platform platform_ui xmp dng ormund_core resources chrel mxjpeg fk ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes ormund_controls ormund_lists source)
tw_module(tintwell        program          platform_present tintwell_app)
