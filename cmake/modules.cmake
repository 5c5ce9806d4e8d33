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
# No table that a start call fills is filled at load time; static
# initialisers fill only the framework's own registries
# (docs/architecture.md, "Start calls and installed tables").
# tw_load_time_files lists, below a module's row, each file of it (one the
# build generates too) whose object holds a static initialiser: the
# framework's registrations into those registries and its identifiers,
# locks made ready, variables whose destructor is registered for the exit,
# constants computed once.
# scripts/check_links.py refuses an object with one that is not listed and
# a listed file without one, follows each initialiser through its own
# file's functions, and refuses a call into another file unless a
# tw_load_time_call row starts its name (as c++filt prints it), a use of
# another file's writable data or of a variable that every file including
# its header defines, and a row that matches no call (the rows are at
# the end).
#
#          module          folder           uses
tw_module(base            base)
tw_module(platform        platform         base)
tw_module(platform_ui     platform/ui      base platform)
tw_load_time_files(platform_ui visual_styles.cpp)
tw_module(platform_present platform/ui/present base platform platform_ui)
tw_module(xmp             xmp              base platform)
tw_module(dng             dng              base platform xmp)
tw_folder_order(dng base color image io metadata negative opcodes writer host)
tw_back_arrows(dng  color>io color>negative io>metadata negative>opcodes)
tw_link_back_arrows(dng  base>host color>io color>negative io>metadata negative>opcodes)
tw_load_time_files(dng base/dng_global_mutexes.cpp color/dng_numerics.cpp)
tw_module(ormund_core     ormund/core      base platform)
tw_load_time_files(ormund_core CFrameworkStatics.cpp CMouseButtonEventBase.cpp CString.cpp)
tw_module(resources       resources        platform)
tw_module(chrel           chrel            base platform)
tw_folder_order(chrel core kernels transforms threads text io icc profiles optimized
                      database api postscript)
tw_back_arrows(chrel  core>database core>kernels core>text core>threads icc>optimized
                      icc>profiles kernels>transforms transforms>icc transforms>profiles
                      transforms>threads)
tw_link_back_arrows(chrel  core>database core>kernels core>text core>threads icc>optimized
                           icc>profiles transforms>icc transforms>profiles transforms>threads)
tw_load_time_files(chrel kernels/curve_kernels_sse2.cpp kernels/layout_pairs_sse2.cpp
                         kernels/pixel_io_kernels_sse2.cpp)
tw_module(mxjpeg          mxjpeg           base platform)
tw_load_time_files(mxjpeg filter/dct_encode_filter.cpp)
tw_module(fk              fk               base platform xmp dng mxjpeg)
tw_folder_order(fk runtime settings pipe camera read host lens color noise local detail
                   demosaic render)
tw_back_arrows(fk  host>lens host>local host>noise pipe>color pipe>host pipe>lens
                   pipe>local settings>lens settings>local)
tw_link_back_arrows(fk  color>local host>lens host>local pipe>color pipe>host
                        pipe>lens pipe>local settings>lens settings>local)
tw_load_time_files(fk detail/fk_sharpen_kernels_sse2.cpp lens/fk_lens_profile_setup.cpp
                      lens/profiles/fk_lens_profile_manager.cpp pipe/fk_pipe_kernels_sse2.cpp
                      render/fk_engine.cpp runtime/fk_component_slot.cpp
                      settings/fk_curve_presets.cpp settings/fk_external_profiles.cpp
                      settings/fk_preset_list.cpp)
tw_module(ormund_pixmaps  ormund/pixmaps   base platform ormund_core)
tw_module(ormund_drawing  ormund/drawing   base platform platform_ui ormund_core ormund_pixmaps)
tw_load_time_files(ormund_drawing buttons/ButtonGraphicRegistry.cpp ports/CWindowQueries.cpp)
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
tw_load_time_files(ormund_windows alerts/CAlert.cpp builders/CPaneBuilder.cpp
                                  builders/CViewBuilders.cpp controls/CAngleSlider.cpp
                                  controls/CButton.cpp controls/CCustomButton.cpp
                                  controls/CCustomScrollbar.cpp controls/CCustomSlider.cpp
                                  controls/CFlyoutPopup.cpp controls/CIconButton.cpp
                                  controls/CMenuPopup.cpp controls/CNelvoSlider.cpp
                                  controls/CProgressBar.cpp controls/CSizeBar.cpp
                                  documents/CDocument.cpp identifiers/FrameworkIDs.cpp
                                  mdi/CMDIFrame.cpp mdi/CMDIPane.cpp popups/CWindowKinds.cpp
                                  program/ProgramEntry.cpp startup/FrameworkStartup.cpp
                                  views/CTip.cpp window/CSizeBox.cpp window/CWindowBuilder.cpp)
tw_module(ormund_layout   ormund/layout    base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows)
tw_module(ormund_panes    ormund/panes     base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout)
tw_load_time_files(ormund_panes PaneBuilders.cpp cases/CCasePane.cpp cases/CSwitchPane.cpp
                                cells/CCellSheet.cpp cells/CListBox.cpp grid/CGridPane.cpp
                                native/CEditString.cpp native/CRadioPopup.cpp
                                native/CScrollBar.cpp native/CSystemButton.cpp
                                native/CSystemControl.cpp native/CSystemPane.cpp
                                scroll/CScrollPane.cpp scroll/CSheet.cpp tabs/CTabbedFrame.cpp
                                tabs/CTabbedPane.cpp text/CStaticText.cpp tools/CToolButton.cpp
                                tools/CToolGrid.cpp)
tw_module(ormund_controls ormund/controls  base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes)
tw_load_time_files(ormund_controls ControlBuilders.cpp buttons/CRadioButton.cpp
                                   frames/CFrameInsert.cpp frames/CFramePane.cpp
                                   frames/CGroupPane.cpp images/CStaticImage.cpp
                                   menus/CMenuBarPane.cpp numbers/CEditNumber.cpp
                                   popups/CEditPopupSlider.cpp popups/CPopupSlider.cpp
                                   popups/CSwitchPopup.cpp popups/CWellPopup.cpp
                                   sliders/CEditSlider.cpp)
tw_module(ormund_lists    ormund/lists     base platform platform_ui ormund_core ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes ormund_controls)
tw_load_time_files(ormund_lists ListBuilders.cpp combo/CComboBox.cpp combo/CComboPopdown.cpp
                                scroller/CScroller.cpp tabdock/CTabPane.cpp tree/CListSheet.cpp
                                zoom/CScalePane.cpp zoom/CZoomPane.cpp zoom/CZoomPanel.cpp
                                zoom/CZoomProgressCombo.cpp)
tw_module(source          source           base platform xmp dng ormund_core fk)
tw_module(tintwell_app    source/app       base platform platform_ui xmp dng ormund_core resources chrel mxjpeg fk ormund_pixmaps ormund_drawing ormund_windows ormund_layout ormund_panes ormund_controls ormund_lists source)
tw_load_time_files(tintwell_app PImagePane.cpp PImageWindow.cpp RecipeEditorWindow.cpp
                                TWColorListBox.cpp TWCommands.cpp TWCurvePane.cpp
                                TWGrangerPane.cpp TWSlicePane.cpp TWTabbedFrame.cpp)
tw_module(tintwell        program          platform_present tintwell_app)

# The framework's registrations at load time, each filling its own
# registry or list, which a listed file's static initialisers may call.
tw_load_time_call("Ormund::CViewBuilderBase::CViewBuilderBase(")  # joins the builder registry
tw_load_time_call("Ormund::CBuilderPassEntry::CBuilderPassEntry(")  # joins the builder passes
tw_load_time_call("Ormund::CService::Link()")  # a service joins the list of services
tw_load_time_call("Ormund::CObjID::CObjID(")  # interns an identifier
tw_load_time_call("Ormund::CCommandID::CCommandID(")
tw_load_time_call("Ormund::CMenuID::CMenuID(")
tw_load_time_call("Ormund::CCriticalSection::Initialize()")  # locks made ready
tw_load_time_call("dng_mutex::dng_mutex(")
