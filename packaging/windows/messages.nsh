; What the installer says to the user, in the languages of its pages.
LangString MsgNeedsAdmin ${LANG_ENGLISH} "${PRODUCT_NAME} is installed for all users: run the installer as an administrator."
LangString MsgNeedsAdmin ${LANG_RUSSIAN} "${PRODUCT_NAME} устанавливается для всех пользователей: запустите установщик от имени администратора."
LangString MsgWebView2Failed ${LANG_ENGLISH} "The Microsoft Edge WebView2 runtime could not be installed:$\r$\n$0$\r$\n$\r$\n${PRODUCT_NAME} needs it to show its window. Install it from Microsoft's WebView2 page, then start ${PRODUCT_NAME}."
LangString MsgWebView2Failed ${LANG_RUSSIAN} "Не удалось установить среду Microsoft Edge WebView2:$\r$\n$0$\r$\n$\r$\n${PRODUCT_NAME} нужна эта среда, чтобы показать окно. Установите её со страницы WebView2 на сайте Microsoft и запустите ${PRODUCT_NAME}."
LangString MsgWebView2Installing ${LANG_ENGLISH} "Installing the Microsoft Edge WebView2 runtime…"
LangString MsgWebView2Installing ${LANG_RUSSIAN} "Установка среды Microsoft Edge WebView2…"
LangString MsgCloseProgram ${LANG_ENGLISH} "${PRODUCT_NAME} is running. Close it, then choose Retry."
LangString MsgCloseProgram ${LANG_RUSSIAN} "${PRODUCT_NAME} запущена. Закройте её и нажмите «Повтор»."
