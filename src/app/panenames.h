#pragma once

#include "base/side.h"

#include <QString>

// The object names and captions of one order pane, its toolbar and its menus: the established
// names that operator scripts and tests find the controls by.
struct PaneNames
{
    QString panel;
    QString tabs;
    QString page;
    QString tabCaption;
    QString toolbar;
    QString toolbarRow;
    QString accountCaption;
    QString accounts;
    QString login;
    QString download;
    QString downloadCaption;
    QString refresh;
    QString selectButton;
    QString deleteButton;
    QString importButton;
    QString exportButton;
    QString exportPrefix; // of the proposed file name
    QString filterPrefix; // of the filter bar's dates, status boxes and full-download box
    QString keyword;
    QString search;
    QString list;
    QString total;

    // The list's pop-up menu.
    QString popupMenu;
    QString selectAll;
    QString checkAll;
    QString uncheckAll;
    QString checkSelected;
    QString uncheckSelected;
    QString copyMenu;
    QString copyPrefix; // followed by the cell number
    QString deleteSelected;
    QString deleteAll;
    QString openOrder;
    QString openOtherOrder;
    QString otherOrderMark; // "卖" or "买", in the caption of openOtherOrder
    QString importExportMenu;
    QString popupImport;
    QString popupImportAppend;
    QString popupTemplate;
    QString popupExport;

    // The toolbar's drop-down menus; the select and delete menus name their entries after
    // `toolbarMenuPrefix`.
    QString selectMenu;
    QString deleteMenu;
    QString toolbarMenuPrefix;
    QString importMenu;
    QString importReplace;
    QString importAppend;
    QString importTemplate;
};

[[nodiscard]] const PaneNames &NamesOfPane(Side side);
