function nonEmptyText(value) {
  return typeof value === 'string' && value.length > 0;
}

// Turns any rejection of a command (an ApiError in its JSON form, or a refusal
// string of the shell) into the one text a screen shows.
export function errorText(error) {
  if (error === 'Unauthorized') return 'Сессия истекла, войдите снова.';
  if (typeof error === 'object' && error !== null) {
    if (nonEmptyText(error.Api)) return error.Api;
    if (nonEmptyText(error.Network)) return 'Ошибка сети. Проверьте подключение.';
    if (nonEmptyText(error.Decode)) return 'Неожиданный ответ сервера.';
  }
  if (typeof error === 'string') return error;
  return 'Что-то пошло не так';
}
