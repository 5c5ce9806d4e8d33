# The module table: every module, its folder, and the modules it may use.
# Arrows run one way: a module uses only modules above it in this list.
# Each library (and the program `tintwell`, the last row) links exactly its
# row (tw_link_modules), and scripts/check_includes.py refuses an #include
# that its row does not list.
#
# A big module orders its folders too (tw_folder_order, below its row,
# bottom to top): a file includes headers of its own folder and of folders
# before it, never of one after it. tw_back_arrows lists the back-arrows
# not cut yet (from>to); the check refuses any other, and asks for an arrow
# that is cut to leave the list. Tests may include any folder.
#
# The same order holds for what a folder's objects call:
# scripts/check_links.py reads the build's objects and refuses a call into
# a later folder (a class declared low and defined high) unless
# tw_link_back_arrows lists it, with the same rule. Both lists only shrink.
#
#          module          folder           uses
tw_module(base            base)
tw_module(platform        platform         base)
tw_module(platform_ui     platform/ui      base platform)
tw_module(platform_present platform/ui/present base platform platform_ui)
tw_module(xmp             xmp              base platform)
tw_module(dng             dng              base platform xmp)
tw_folder_order(dng base color image io metadata negative opcodes writer host)
tw_back_arrows(dng  color>io color>negative io>metadata negative>opcodes)
tw_link_back_arrows(dng  base>host color>io color>negative io>metadata negative>opcodes)
tw_module(ormund_core     ormund/core      base platform)
tw_module(resources       resources        platform)
tw_module(chrel           chrel            base platform)
tw_folder_order(chrel core kernels transforms threads text io icc profiles optimized
                      database api postscript)
tw_back_arrows(chrel  core>database core>kernels core>text core>threads icc>optimized
                      icc>profiles kernels>transforms transforms>icc transforms>profiles
                      transforms>threads)
tw_link_back_arrows(chrel  core>database core>kernels core>text core>threads icc>optimized
                           icc>profiles transforms>icc transforms>profiles transforms>threads)
tw_module(mxjpeg          mxjpeg           base platform)
tw_module(fk              fk               base platform xmp dng mxjpeg)
tw_folder_order(fk runtime settings pipe camera read host lens color noise local detail
                   demosaic render)
tw_back_arrows(fk  host>lens host>local host>noise pipe>color pipe>host pipe>lens
                   pipe>local settings>lens settings>local)
tw_link_back_arrows(fk  color>local host>lens host>local pipe>color pipe>host
                        pipe>lens pipe>local settings>lens settings>local)
tw_module(ormund_pixmaps  ormund/pixmaps   base platform ormund_core)
tw_module(ormund_drawing  ormund/drawing   base platform platform_ui ormund_core ormund_pixmaps)
tw_module(ormund_windows  ormund/windows   base platform platform_ui ormund_core ormund_pixmaps ormund_drawing)
tw_folder_order(ormund_windows cursors events identifiers keys messages messenger views
                      builders desktop menus program window tracking controls mdi popups
                      alerts documents dragdrop resizing startup testing trackers)
tw_back_arrows(ormund_windows controls>trackers desktop>program desktop>window
                      keys>messages program>documents program>mdi program>popups
                      program>window views>builders views>dragdrop views>program
                      views>tracking views>window window>resizing)
tw_link_back_arrows(ormund_windows controls>trackers desktop>program desktop>window
                      keys>messages program>popups program>window views>builders
                      views>dragdrop views>program views>tracking views>window
                      window>resizing)
tw_module(ormund_layout   ormund/layout    base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows)
tw_module(ormund_panes    ormund/panes     base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout)
tw_module(ormund_controls ormund/controls  base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes)
tw_module(ormund_lists    ormund/lists     base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes ormund_controls)
tw_module(source          source           base platform xmp dng ormund_core fk)
tw_module(tintwell_app    source/app       base platform platform_ui xmp dng ormund_core resources chrel mxjpeg fk ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes ormund_controls ormund_lists source)
tw_module(tintwell        program          platform_present tintwell_app)
