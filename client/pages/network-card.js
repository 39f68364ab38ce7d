// The settings page's card "নেটওয়ার্ক" (owner, desktop mode): the switch that shares the host on
// the factory's network, the addresses to open on another device, and a new device added with a
// one-time code, shown as text and as a QR code of its link.
import { esc } from '../esc.js';
import { tr } from '../domain/i18n.js';
import { fmtDateTime } from '../domain/formats.js';
import { toast } from '../shell/ui.js';
import { loadScript } from '../shell/script-loader.js';
import { readNetwork, shareOnNetwork, makePairingCode } from '../data/session.js';
import { roleOptions } from './users-card.js';

/** The card's empty frame, for the page's markup; `showNetwork` fills it. */
export const NETWORK_CARD = '<section id="networkCard" class="card settings network"></section>';

/** A time the host gives (an ISO text) as the page writes times. */
const timeOf = (value) => fmtDateTime(Date.parse(value));

/** The words for a refusal of the host. */
export function networkError(error) {
  if (error?.status === 409) return tr('এখন অনেকগুলো কোড চালু আছে — কিছুক্ষণ পরে আবার চেষ্টা করুন', 'Too many codes are open now — try again in a while');
  if (error?.field === 'name') return tr('নাম দিন', 'Enter a name');
  if (error?.status === 403) return tr('অনুমতি নেই', 'Not allowed');
  if (error?.status === 500) return tr('নেটওয়ার্কে চালু করা যায়নি — অন্য কোনো প্রোগ্রাম পোর্টটি ব্যবহার করছে কিনা দেখুন', 'Sharing could not start — see whether another program uses the port');
  return tr('করা যায়নি — আবার চেষ্টা করুন', 'It could not be done — try again');
}

function cardMarkup(network) {
  const head =
    `<div class="settings-head"><div><h2>${tr('নেটওয়ার্ক', 'Network')}</h2>` +
    `<p>${tr('কারখানার অন্য কম্পিউটার ও ফোন থেকে একই তথ্যে কাজ করতে এই কম্পিউটারকে নেটওয়ার্কে শেয়ার করুন।', "Share this PC on the factory's network to work on the same records from the other PCs and phones.")}</p></div></div>`;
  if (network === null) return `${head}<p class="snapshots-note">${tr('অবস্থা আসছে…', 'Loading…')}</p>`;
  if (network instanceof Error) return `${head}<p class="snapshots-note">${tr('নেটওয়ার্কের অবস্থা পাওয়া যায়নি।', 'The network state could not be read.')}</p>`;
  const toggle =
    `<label class="network-switch" for="lanSwitch"><input id="lanSwitch" type="checkbox" role="switch"${network.lan ? ' checked' : ''}> ` +
    `<span>${tr('নেটওয়ার্কে শেয়ার করুন', 'Share on the network')}</span></label>`;
  const addresses = network.lan
    ? `<p>${tr('অন্য ডিভাইসের ব্রাউজারে এই ঠিকানা খুলুন:', "Open this address in the other device's browser:")}</p>` +
      (network.addresses.length
        ? `<ul class="network-addresses">${network.addresses.map((a) => `<li class="mono"><a href="${esc(a)}" target="_blank" rel="noopener">${esc(a)}</a></li>`).join('')}</ul>`
        : `<p class="snapshots-note">${tr('এই কম্পিউটারের কোনো নেটওয়ার্ক ঠিকানা পাওয়া যায়নি।', 'This PC has no network address.')}</p>`) +
      `<p class="snapshots-note">${tr('Windows প্রাইভেট নেটওয়ার্কে এই প্রোগ্রামকে অনুমতি দিতে বলতে পারে — অনুমতি দিন।', 'Windows may ask to allow the program on private networks — allow it.')}</p>`
    : `<p class="snapshots-note">${tr('শেয়ার বন্ধ: শুধু এই কম্পিউটার থেকে কাজ করা যায়।', 'Sharing is off: only this PC can work on the records.')}</p>`;
  const device =
    `<div class="actionrow"><button class="secondary" type="button" id="pairOpen">${tr('নতুন ডিভাইস যোগ করুন', 'Add a new device')}</button></div>` +
    '<form id="pairForm" class="formgrid users-add hidden">' +
    `<div class="field"><label for="pairName">${tr('নাম', 'Name')}</label><input id="pairName" name="name" required></div>` +
    `<div class="field"><label for="pairRole">${tr('ভূমিকা', 'Role')}</label><select id="pairRole" name="role">${roleOptions('accountant')}</select></div>` +
    `<div class="full actionrow"><button class="primary" type="submit">${tr('কোড তৈরি করুন', 'Make a code')}</button>` +
    '<span class="authmsg" data-network-message></span></div></form><div id="pairCode" class="pair-code" aria-live="polite"></div>';
  return `${head}${toggle}${addresses}${device}`;
}

/** The code, its link as a QR code, and until when it holds. */
async function showCode(box, { code, expires, url }, name) {
  let picture = '';
  try {
    const qr = await loadScript('plastic-qr.js', 'plasticQr');
    picture = qr.qrSvg(url, { label: tr('যোগ দেওয়ার লিংকের QR কোড', 'QR code of the link to join') });
  } catch {
    picture = '';
  }
  box.innerHTML =
    `<div class="pair-qr">${picture}</div><div><p>${esc(tr(`${name}-এর ডিভাইসে QR কোডটি স্ক্যান করুন, বা সাইন-ইন পাতায় "কোড দিয়ে যোগ দিন" চেপে এই কোড দিন:`, `Scan the QR code on ${name}'s device, or press "Join with a code" on its sign-in page and type this code:`))}</p>` +
    `<p class="pair-code-text mono" data-pair-code>${esc(code)}</p>` +
    `<p class="mono"><a href="${esc(url)}" target="_blank" rel="noopener">${esc(url)}</a></p>` +
    `<p class="snapshots-note">${tr('একবারই চলবে, এই সময় পর্যন্ত:', 'Works once, until:')} ${esc(timeOf(expires))}</p></div>`;
}

/** Reads the host's sharing state into the card and binds the switch and the new device form. */
export async function showNetwork(card) {
  card.innerHTML = cardMarkup(null);
  let network;
  try {
    network = await readNetwork();
  } catch (error) {
    network = error instanceof Error ? error : new Error(String(error));
  }
  if (!card.isConnected) return;
  card.innerHTML = cardMarkup(network);
  if (network instanceof Error) return;
  const toggle = card.querySelector('#lanSwitch');
  toggle.onchange = async () => {
    toggle.disabled = true;
    try {
      await shareOnNetwork(toggle.checked);
      toast(toggle.checked ? tr('নেটওয়ার্কে শেয়ার চালু হয়েছে', 'Sharing on the network is on') : tr('নেটওয়ার্কে শেয়ার বন্ধ হয়েছে', 'Sharing on the network is off'));
    } catch (error) {
      alert(networkError(error));
    }
    await showNetwork(card);
  };
  const form = card.querySelector('#pairForm');
  card.querySelector('#pairOpen').onclick = () => {
    form.classList.toggle('hidden');
    if (!form.classList.contains('hidden')) form.querySelector('#pairName').focus();
  };
  form.onsubmit = async (event) => {
    event.preventDefault();
    const data = new FormData(form);
    const name = String(data.get('name') ?? '').trim();
    const line = form.querySelector('[data-network-message]');
    line.textContent = '';
    let made;
    try {
      made = await makePairingCode(name, String(data.get('role') ?? ''));
    } catch (error) {
      line.textContent = networkError(error);
      return;
    }
    await showCode(card.querySelector('#pairCode'), made, name);
  };
}
