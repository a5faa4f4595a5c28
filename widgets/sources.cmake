# Sources and public headers of amitywidgets.
target_sources(amitywidgets PRIVATE
    abstractfieldwidgetfactory.cpp
)
amity_public_headers(amitywidgets
    abstractfieldwidgetfactory.h
)

# The header form is written in code; its file carries the ui_ name of the
# class, which automatic uic must not mistake for a form to compile.
set_property(SOURCE persondetailsview.cpp PROPERTY SKIP_AUTOUIC ON)

# The person widgets need the live person object of the models; until it is in
# the tree only the field-widget plug-in interface is built.
set(_amity_models "${PROJECT_SOURCE_DIR}/core/models")
set(_amity_duplicates "${PROJECT_SOURCE_DIR}/core/duplicates")
if(EXISTS "${_amity_models}/persondata.h")
    target_sources(amitywidgets PRIVATE
        corefieldsplugin.cpp
        corefieldsplugin.h
        emailfieldsplugin.cpp
        emailfieldsplugin.h
        personactions.cpp
        persondetailsdialog.cpp
        persondetailsview.cpp
        ui_persondetailspresentation.h
    )
    amity_public_headers(amitywidgets
        personactions.h
        persondetailsdialog.h
        persondetailsview.h
    )
endif()
if(EXISTS "${_amity_models}/personsmodel.h" AND EXISTS "${_amity_duplicates}/duplicatesfinder.h")
    target_sources(amitywidgets PRIVATE
        mergedelegate.cpp
        mergedelegate.h
        mergedialog.cpp
    )
    amity_public_headers(amitywidgets
        mergedialog.h
    )
endif()
