# Sources and public headers of amitywidgets.
target_sources(amitywidgets PRIVATE
    abstractfieldwidgetfactory.cpp
    corefieldsplugin.cpp
    corefieldsplugin.h
    emailfieldsplugin.cpp
    emailfieldsplugin.h
    mergedelegate.cpp
    mergedelegate.h
    mergedialog.cpp
    personactions.cpp
    persondetailsdialog.cpp
    persondetailsview.cpp
    ui_persondetailspresentation.h
)
amity_public_headers(amitywidgets
    abstractfieldwidgetfactory.h
    mergedialog.h
    personactions.h
    persondetailsdialog.h
    persondetailsview.h
)

# The header form is written in code; its file carries the ui_ name of the
# class, which automatic uic must not mistake for a form to compile.
set_property(SOURCE persondetailsview.cpp PROPERTY SKIP_AUTOUIC ON)
