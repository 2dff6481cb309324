// SPDX-License-Identifier: Apache-2.0
#pragma once
// The markup pieces of the console's HTML pages. "%s" marks where FillTemplate puts its
// arguments, in the order each comment gives. Images are named by the keys of page_images.h,
// which the HTML view supplies as document resources.
#include <string_view>

namespace korvel::console::templates {

// The style sheet of every page.
inline constexpr std::string_view kStyleSheet =
    "body { color: #555555; font-family: Arial, sans-serif; font-size: 12px; }\n"
    ".my_text { font-family: Tahoma, sans-serif; font-size: 12px; }\n"
    ".my_gap { font-size: 4px; }\n"
    ".my_info_section_title { font-size: 14px; font-weight: bold; }\n"
    ".my_info_section_title_link { font-size: 14px; font-weight: bold; color: #31629C; text-decoration: none; }\n"
    ".my_font { font-weight: bold; }\n"
    ".my_title { font-size: 11pt; font-weight: bold; color: #000000; }\n"
    ".my_table_body { font-size: 9pt; color: #31629C; }\n"
    ".my_body_small { font-size: 8pt; color: #31629C; }\n"
    ".my_table_title { font-size: 9pt; font-weight: bold; color: #FFFFFF; background-color: #4B88C7; }\n"
    ".my_small_title { font-size: 9pt; font-weight: bold; color: #FFFFFF; }\n"
    ".my_body_bold { font-size: 9pt; font-weight: bold; color: #31629C; text-decoration: none; }\n"
    ".my_body_bold_highlight { font-size: 9pt; font-weight: bold; color: #DF2121; }\n"
    ".my_p { font-size: 14pt; font-weight: bold; }\n"
    ".my_small_button { font-size: 8pt; background-color: #C4D9EE; color: #31629C; text-decoration: none; }\n"
    ".my_small_button_highlight { font-size: 8pt; background-color: #4B88C7; color: #FFFFFF; }\n"
    ".my_summary_heading { font-size: 12pt; font-weight: bold; color: #31629C; text-decoration: none; }\n"
    ".my_summary_heading_highlight { font-size: 12pt; font-weight: bold; color: #DF2121; }\n"
    ".my_button { font-size: 9pt; font-weight: bold; color: #FFFFFF; text-decoration: none; }\n"
    ".my_empty { font-style: italic; }\n";

// The page head: the style sheet.
inline constexpr std::string_view kHead =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
    "<style>%s</style></head>";

// Page header. Image, title, text.
inline constexpr std::string_view kPageHeader =
    "<table width=\"85%\" cellspacing=\"0\" cellpadding=\"3\">"
    "<tr><td bgcolor=\"#B0C4DE\"><img src=\"%s\">&nbsp;<span class=\"my_title\">%s</span></td></tr>"
    "<tr><td bgcolor=\"#EEF3F9\"><span class=\"my_body_small\">%s</span></td></tr>"
    "</table><br/>";

// Title banner. Image.
inline constexpr std::string_view kTitleBanner =
    "<body style=\"margin:0\"><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">"
    "<tr><td height=\"73\" align=\"left\"><img src=\"%s\" width=\"258\" height=\"73\"></td></tr></table>";

// Welcome paragraph of the title page.
inline constexpr std::string_view kWelcome =
    "<p class=\"my_text\" style=\"margin-left:10\"><b>Welcome to Korvel Administrator.</b></p>"
    "<p class=\"my_text\" style=\"margin-left:10\">You can display this screen at any time by selecting the "
    "<b>Korvel Server</b> node on the <b>Korvel Navigation</b> panel.</p>";

// Group members table head.
inline constexpr std::string_view kMembersTable =
    "<table width=\"85%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-color:#000000\">"
    "<tr><td class=\"my_table_body\">The following users are members of this group:</td></tr>"
    "<tr><td class=\"my_table_title\">User Name</td></tr>";

// Group member row. User name.
inline constexpr std::string_view kMemberRow = "<tr><td class=\"my_body_bold\">%s</td></tr>";

// Settings section. Link, heading, body.
inline constexpr std::string_view kSettingsSection =
    "<p style=\"margin-left:10\"><a class=\"my_summary_heading\" href=\"%s\">%s</a></p>%s";

// Action row closing a table. Columns of the table, link, button text.
inline constexpr std::string_view kActionRow =
    "<tr><td colspan=\"%s\" bgcolor=\"#4B88C7\" align=\"left\">"
    "<a class=\"my_button\" href=\"%s\">&nbsp;%s&nbsp;</a></td></tr></table><br/>";

// Account details. Image, link, user name.
inline constexpr std::string_view kAccountDetails =
    "<p><img src=\"%s\">&nbsp;<a class=\"my_info_section_title_link\" href=\"%s\">Account Details</a></p>"
    "<table width=\"85%\" cellspacing=\"0\" cellpadding=\"3\">"
    "<tr><td colspan=\"2\" class=\"my_table_body\">The following account name and password should be entered "
    "into all clients that wish to login as this user:</td></tr>"
    "<tr><td class=\"my_table_body\" width=\"150\">Local account name:</td>"
    "<td class=\"my_body_bold\"><b>%s</b></td></tr></table><br/>";

// Personal folder row. Link of the name, indent and folder name, link of the button.
inline constexpr std::string_view kPersonalFolderRow =
    "<tr><td class=\"my_table_body\"><a class=\"my_body_bold\" href=\"%s\">%s</a></td>"
    "<td><a class=\"my_small_button\" href=\"%s\">&nbsp;Access Rights...&nbsp;</a></td></tr>";

// Personal folders section. Image, user name, rows.
inline constexpr std::string_view kPersonalFolders =
    "<p><img src=\"%s\">&nbsp;<span class=\"my_info_section_title\">Personal Folders</span></p>"
    "<table width=\"85%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
    "<tr><td colspan=\"2\" class=\"my_table_body\">%s has the following personal folders:</td></tr>"
    "<tr><td class=\"my_table_title\">Folder Name</td><td class=\"my_table_title\">Action</td></tr>%s";

// Folder access table. Rows (with the closing action row).
inline constexpr std::string_view kFolderAccessTable =
    "<table width=\"85%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
    "<tr><td colspan=\"2\" class=\"my_table_body\">The following users have access to this folder:</td></tr>"
    "<tr><td class=\"my_table_title\">User Name</td><td class=\"my_table_title\">Access</td></tr>%s";

// Folder access row. User name, access text.
inline constexpr std::string_view kFolderAccessRow =
    "<tr><td class=\"my_body_bold\"><b>%s</b></td><td class=\"my_table_body\">%s</td></tr>";

// Empty-table row. Columns of the table, text.
inline constexpr std::string_view kEmptyRow =
    "<tr><td colspan=\"%s\" class=\"my_table_body\"><i>%s</i></td></tr>";

// Shared folders section. Image, user name, rows.
inline constexpr std::string_view kSharedFolders =
    "<p><img src=\"%s\">&nbsp;<span class=\"my_info_section_title\">Access To Other Folders</span></p>"
    "<table width=\"85%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
    "<tr><td colspan=\"3\" class=\"my_table_body\">%s has access to the following shared folders:</td></tr>"
    "<tr><td class=\"my_table_title\">Folder Name</td><td class=\"my_table_title\">Owner</td>"
    "<td class=\"my_table_title\">Access</td></tr>%s</table>";

// Shared folder row. Link, folder name, owner name, access text.
inline constexpr std::string_view kSharedFolderRow =
    "<tr><td><a class=\"my_body_bold\" href=\"%s\">%s</a></td><td class=\"my_table_body\">%s</td>"
    "<td class=\"my_table_body\">%s</td></tr>";

// A settings section's body line. Text.
inline constexpr std::string_view kSettingsLine =
    "<div class=\"my_text\" style=\"margin-left:30\">\t\t\t%s\t\t\t</div>";

// The page shown when a page's database read failed. Image.
inline constexpr std::string_view kDatabaseFailure =
    "<body style=\"margin:10\"><p class=\"my_text\" style=\"margin-left:10\"><img src=\"%s\">&nbsp;\t\t\t\t\t\t\t"
    "Failed to connect to DataBase, please check the DataBase is reachable.</p>\t\t\t</body></html>";

}  // namespace korvel::console::templates
