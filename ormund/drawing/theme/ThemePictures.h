// The skin pictures the theme service hands out, in resource order (101 to
// 213): the single pictures, stored as "PNGf" resources, then the picture
// sets, stored one resource type per state ("PICn", "PICp", "PICr",
// "PICi"). Each row names the stem of the getter, the factory and the
// resource ("Plus" gives GetPlusPictures, MakePlusPictures and
// "Plus.png"). Rows marked CHOOSE pick their resource when they are made
// and are named after the last name they choose between.
#pragma once

// Resources 101-121.
#define TW_THEME_PICTURES(X) \
  X(SliderGrooveLeft)        \
  X(SliderGrooveHMid)        \
  X(SliderGrooveRight)       \
  X(SliderGrooveTop)         \
  X(SliderGrooveVMid)        \
  X(SliderGrooveBottom)      \
  X(Slider2GrooveLeft)       \
  X(Slider2GrooveHMid)       \
  X(Slider2GrooveRight)      \
  X(Slider2GrooveTop)        \
  X(Slider2GrooveVMid)       \
  X(Slider2GrooveBottom)     \
  X(Slider3GrooveLeft)       \
  X(Slider3GrooveHMid)       \
  X(Slider3GrooveRight)      \
  X(Slider3GrooveTop)        \
  X(Slider3GrooveVMid)       \
  X(Slider3GrooveBottom)     \
  X(IconTabFillTop)          \
  X(IconTabFillTopFront)     \
  X(IconTabFillBottom)

// Resources 122-213.
#define TW_THEME_PICTURE_SETS(X, CHOOSE) \
  X(Plus)                                \
  X(Minus)                               \
  X(ZoomInMtn)                           \
  X(ZoomOutMtn)                          \
  X(VYLFlyout)                           \
  X(FlyoutX)                             \
  X(UpDnPopupArrows)                     \
  X(FolderClose)                         \
  X(FolderOpen)                          \
  CHOOSE(DiscloseChevronDown)            \
  CHOOSE(DiscloseChevronUp)              \
  CHOOSE(DiscloseRight)                  \
  CHOOSE(DiscloseDown)                   \
  X(Eye)                                 \
  X(New)                                 \
  X(Trash)                               \
  CHOOSE(PopoutRightAqua)                \
  CHOOSE(PopoutRightGraphite)            \
  X(Tb2FrontLeftNoGrip)                  \
  X(Tb2FrontLeftFill)                    \
  X(Tb2FrontCenter)                      \
  X(Tb2FrontCenterFill)                  \
  X(Tb2FrontRight)                       \
  X(Tb2FrontRightFill)                   \
  X(Tb2BackLeft)                         \
  X(Tb2BackLeftFill)                     \
  X(Tb2BackCenter)                       \
  X(Tb2BackCenterFill)                   \
  X(Tb2BackRight)                        \
  X(Tb2BackRightFill)                    \
  X(Tb2Cycle)                            \
  X(Tb2FlyoutShape)                      \
  X(Tb2FlyoutShapeFill)                  \
  X(Tb2OptionFlyout)                     \
  X(PopupDnArrowLg)                      \
  X(PopupDnArrowMd)                      \
  X(PopupDnArrowSm)                      \
  X(PopupLfArrowLg)                      \
  X(PopupLfArrowMd)                      \
  X(PopupLfArrowSm)                      \
  X(PopupRtArrowLg)                      \
  X(PopupRtArrowMd)                      \
  X(PopupRtArrowSm)                      \
  X(PopupUpArrowLg)                      \
  X(PopupUpArrowMd)                      \
  X(PopupUpArrowSm)                      \
  X(SliderDnButtonLg)                    \
  X(SliderDnButtonSm)                    \
  X(SliderLfButtonLg)                    \
  X(SliderLfButtonSm)                    \
  X(SliderRtButtonLg)                    \
  X(SliderRtButtonSm)                    \
  X(SliderUpButtonLg)                    \
  X(SliderUpButtonSm)                    \
  X(Slider2DnButton)                     \
  X(Slider2LfButton)                     \
  X(Slider2RtButton)                     \
  X(Slider2UpButton)                     \
  X(Slider3DnButton)                     \
  X(Slider3LfButton)                     \
  X(Slider3RtButton)                     \
  X(Slider3UpButton)                     \
  X(Dial)                                \
  X(DialHub)                             \
  X(BSB1H_Track)                         \
  X(BSB1H_ThumbLeft)                     \
  X(BSB1H_ThumbMid)                      \
  X(BSB1H_ThumbRight)                    \
  X(BSB1H_Grip)                          \
  X(BSB1H_BtnLeft)                       \
  X(BSB1H_BtnRight)                      \
  X(BSB1V_Track)                         \
  X(BSB1V_ThumbTop)                      \
  X(BSB1V_ThumbMid)                      \
  X(BSB1V_ThumbBottom)                   \
  X(BSB1V_Grip)                          \
  X(BSB1V_BtnUp)                         \
  X(BSB1V_BtnDown)                       \
  X(SBH_Background)                      \
  X(SBH_ThumbLeft)                       \
  X(SBH_ThumbMid)                        \
  X(SBH_ThumbRight)                      \
  X(SBH_BtnLeft)                         \
  X(SBH_BtnRight)                        \
  X(SBV_Background)                      \
  X(SBV_ThumbTop)                        \
  X(SBV_ThumbMid)                        \
  X(SBV_ThumbBottom)                     \
  X(SBV_BtnUp)                           \
  X(SBV_BtnDown)                         \
  X(IconTabBox)                          \
  X(IconTabFlyout)
