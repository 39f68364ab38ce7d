// The settings page's card of users (owner, desktop mode): the list with each one's role, a form
// to add a user with a temporary password, and per user a role change, a password reset and
// removal. The host checks every change again.
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { ROLES, roleLabel } from '../domain/roles.js';
import { app } from '../app-state.js';
import { table } from '../shell/builders.js';
import { toast } from '../shell/ui.js';
import { listUsers, addUser, changeUser, removeUser } from '../data/session.js';

/** The card's empty frame, for the page's markup; `showUsers` fills it. */
export const USERS_CARD = '<section id="usersCard" class="card settings users"></section>';

/** The words for a refusal of the host. */
export function userError(error) {
  if (error?.field === 'mobile' && error.message === 'mobile taken')
    return tr('এই মোবাইল নম্বর অন্য ব্যবহারকারীর', 'This mobile number belongs to another user');
  if (error?.field === 'mobile') return tr('সঠিক মোবাইল নম্বর দিন', 'Enter a correct mobile number');
  if (error?.field === 'password') return tr('পাসওয়ার্ড কমপক্ষে ৮ অক্ষরের দিন', 'Give a password of at least 8 characters');
  if (error?.field === 'currentPassword') return tr('বর্তমান পাসওয়ার্ড সঠিক নয়', 'The current password is not correct');
  if (error?.field === 'name') return tr('নাম দিন', 'Enter a name');
  if (error?.status === 409) return tr('শেষ মালিককে বাদ দেওয়া বা বদলানো যায় না', 'The last owner cannot be removed or changed');
  if (error?.status === 403) return tr('অনুমতি নেই', 'Not allowed');
  return tr('সংরক্ষণ করা যায়নি', 'It could not be saved');
}

/** The options of a role select, `value` chosen. */
export const roleOptions = (value) =>
  ROLES.map((r) => `<option value="${r}"${r === value ? ' selected' : ''}>${esc(roleLabel(r, app.lang))}</option>`).join('');

function cardMarkup(users, me) {
  const title = tr('ব্যবহারকারী', 'Users');
  const line = tr('কে কোন কাজ করতে পারবেন: মালিক সব, হিসাবরক্ষক বিক্রয় ও হিসাব, স্টোরকিপার স্টক ও উৎপাদন।',
    'Who may do what: the owner everything, the accountant sales and accounts, the storekeeper stock and production.');
  let body;
  if (users === null) body = `<p class="snapshots-note">${tr('তালিকা আসছে…', 'Loading the list…')}</p>`;
  else if (users instanceof Error) body = `<p class="snapshots-note">${tr('ব্যবহারকারীর তালিকা পাওয়া যায়নি।', 'The list of users could not be read.')}</p>`;
  else {
    const rows = users
      .map((u) => {
        const self = u.id === me ? ` <small>(${tr('আপনি', 'you')})</small>` : '';
        return (
          `<tr data-user-row="${esc(u.id)}"><td><b>${esc(u.name)}</b>${self}</td><td class="mono">${esc(u.mobile)}</td>` +
          `<td><select data-user-role="${esc(u.id)}" aria-label="${tr('ভূমিকা', 'Role')}">${roleOptions(u.role)}</select></td><td>` +
          `<button class="secondary" type="button" data-user-reset="${esc(u.id)}">${tr('পাসওয়ার্ড রিসেট', 'Reset password')}</button> ` +
          `<button class="danger" type="button" data-user-remove="${esc(u.id)}">${tr('বাদ দিন', 'Remove')}</button></td></tr>`
        );
      })
      .join('');
    body = table([tr('নাম', 'Name'), tr('মোবাইল', 'Mobile'), tr('ভূমিকা', 'Role'), tr('অ্যাকশন', 'Actions')], rows);
  }
  const form =
    '<form id="userAddForm" class="formgrid users-add">' +
    `<div class="field"><label for="userAddName">${tr('নাম', 'Name')}</label><input id="userAddName" name="name" required></div>` +
    `<div class="field"><label for="userAddMobile">${tr('মোবাইল নম্বর', 'Mobile number')}</label><input id="userAddMobile" name="mobile" inputmode="tel" placeholder="01XXXXXXXXX" required></div>` +
    `<div class="field"><label for="userAddPassword">${tr('অস্থায়ী পাসওয়ার্ড', 'Temporary password')}</label><input id="userAddPassword" name="password" type="text" minlength="8" autocomplete="new-password" required></div>` +
    `<div class="field"><label for="userAddRole">${tr('ভূমিকা', 'Role')}</label><select id="userAddRole" name="role">${roleOptions('accountant')}</select></div>` +
    `<div class="full actionrow"><button class="primary" type="submit">${tr('ব্যবহারকারী যোগ করুন', 'Add user')}</button>` +
    '<span class="authmsg" data-user-message></span></div></form>';
  return `<div class="settings-head"><div><h2>${title}</h2><p>${line}</p></div></div>${body}${form}`;
}

/** Lists the users into the card and binds its form and buttons. `me`: the signed-in user's id. */
export async function showUsers(card, me) {
  card.innerHTML = cardMarkup(null, me);
  let users;
  try {
    users = await listUsers();
  } catch (error) {
    users = error instanceof Error ? error : new Error(String(error));
  }
  if (!card.isConnected) return;
  card.innerHTML = cardMarkup(users, me);
  const say = (text, ok = false) => {
    const line = card.querySelector('[data-user-message]');
    line.textContent = text;
    line.style.color = ok ? 'var(--green)' : '';
  };
  const again = () => showUsers(card, me);
  const form = card.querySelector('#userAddForm');
  form.onsubmit = async (event) => {
    event.preventDefault();
    const data = new FormData(form);
    try {
      await addUser({
        name: String(data.get('name') ?? '').trim(),
        mobile: String(data.get('mobile') ?? '').trim(),
        password: String(data.get('password') ?? ''),
        role: String(data.get('role') ?? ''),
      });
    } catch (error) {
      return say(userError(error));
    }
    toast(tr('ব্যবহারকারী যোগ হয়েছে', 'User added'));
    await again();
  };
  for (const select of card.querySelectorAll('[data-user-role]')) {
    select.onchange = async () => {
      try {
        await changeUser(select.dataset.userRole, { role: select.value });
        toast(tr('ভূমিকা বদলানো হয়েছে', 'Role changed'));
      } catch (error) {
        alert(userError(error));
      }
      await again();
    };
  }
  card.onclick = async (event) => {
    const reset = event.target.closest('[data-user-reset]');
    const remove = event.target.closest('[data-user-remove]');
    if (reset) {
      const password = prompt(tr('নতুন অস্থায়ী পাসওয়ার্ড (কমপক্ষে ৮ অক্ষর)', 'New temporary password (at least 8 characters)'));
      if (password === null) return;
      try {
        await changeUser(reset.dataset.userReset, { password });
        toast(tr('পাসওয়ার্ড রিসেট হয়েছে', 'Password reset'));
      } catch (error) {
        alert(userError(error));
      }
    } else if (remove) {
      const user = Array.isArray(users) ? users.find((u) => u.id === remove.dataset.userRemove) : null;
      if (!confirm(tr(`${user?.name ?? ''} কে বাদ দেবেন?`, `Remove ${user?.name ?? ''}?`))) return;
      try {
        await removeUser(remove.dataset.userRemove);
        toast(tr('ব্যবহারকারী বাদ দেওয়া হয়েছে', 'User removed'));
      } catch (error) {
        alert(userError(error));
      }
      await again();
    }
  };
}
