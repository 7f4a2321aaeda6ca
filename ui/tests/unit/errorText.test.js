import { describe, expect, it } from 'vitest';
import { errorText } from '../../src/errorText.js';

describe('errorText', () => {
  it.each([
    ['Unauthorized', 'Сессия истекла, войдите снова.'],
    [{ Api: 'Неверный пароль' }, 'Неверный пароль'],
    [{ Api: 'Нет доступных серверов', Network: 'timeout' }, 'Нет доступных серверов'],
    [{ Api: '' }, 'Что-то пошло не так'],
    [{ Api: '', Network: 'connection refused' }, 'Ошибка сети. Проверьте подключение.'],
    [{ Network: 'connection refused' }, 'Ошибка сети. Проверьте подключение.'],
    [{ Network: '', Decode: 'missing field `id`' }, 'Неожиданный ответ сервера.'],
    [{ Decode: 'expected value' }, 'Неожиданный ответ сервера.'],
    [{ Api: 5 }, 'Что-то пошло не так'],
    [{}, 'Что-то пошло не так'],
    ['Command foo not found', 'Command foo not found'],
    ['invalid args `email` for command `login`: invalid type: null', 'invalid args `email` for command `login`: invalid type: null'],
    [null, 'Что-то пошло не так'],
    [undefined, 'Что-то пошло не так'],
    [42, 'Что-то пошло не так'],
    [new Error('boom'), 'Что-то пошло не так'],
  ])('%j gives %j', (value, text) => {
    expect(errorText(value)).toBe(text);
  });
});
