// The profile editor: the built-in and user profiles, and for a user profile its precision,
// ignore options, ignore patterns with their scope and normalisation rules, with a live preview
// of what they do to a sample. Every store answer is shown where the action was taken.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useMemo, useRef, useState } from 'react';
import { BUILT_IN_PROFILES, type IgnorePattern, type NormalizationRule, type Profile, type ProfileSettings } from '../../diff_engine';
import {
  draftOf,
  draftProblems,
  exportDocument,
  importCandidates,
  newPattern,
  newRule,
  previewOf,
  type ProfileDraftFields,
} from './profileDraft';
import { OPEN_PROFILE_EDITOR_EVENT, useProfiles } from './useProfiles';

export const PROFILE_EDITOR_TITLE = '比較プロファイル';
const DEFAULT_SAMPLE = '会議は  2026/01/05 です。\r\nID: 12345\n\nHello World\n';

const PRECISION_LABELS: Record<ProfileSettings['precision'], string> = {
  smart: '標準（Smart）',
  word: '単語単位',
  character: '文字単位',
  line: '行単位',
};
const WHITESPACE_LABELS: Record<ProfileSettings['ignore']['whitespace'], string> = {
  none: '空白を区別する',
  changes: '空白の量の違いを無視',
  all: 'すべての空白を無視',
};
const SCOPE_LABELS: Record<IgnorePattern['scope'], string> = { content: '内容', metadata: 'メタデータ', path: 'パス' };
const RULE_KIND_LABELS: Record<NormalizationRule['kind'], string> = {
  regexReplace: '正規表現で置換',
  literalReplace: '文字列を置換',
  unicode: 'Unicode 正規化',
  date: '日付の正規化',
};

type Status = { tone: 'info' | 'error'; text: string } | null;

/** Mounted once in the workspace; opens on `velmaris:open-profile-editor`. */
export function ProfileEditorHost() {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const show = () => setOpen(true);
    window.addEventListener(OPEN_PROFILE_EDITOR_EVENT, show);
    return () => window.removeEventListener(OPEN_PROFILE_EDITOR_EVENT, show);
  }, []);
  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-dialog-overlay" />
        <Dialog.Content className="pf-editor" aria-describedby={undefined}>
          <Dialog.Title className="pf-editor-title">{PROFILE_EDITOR_TITLE}</Dialog.Title>
          {open ? <ProfileEditor /> : null}
          <Dialog.Close className="ws-button pf-editor-close">閉じる</Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function ProfileEditor() {
  const { store, profiles, error } = useProfiles();
  const [selectedId, setSelectedId] = useState<string>(BUILT_IN_PROFILES[0].id);
  const [status, setStatus] = useState<Status>(null);
  const importRef = useRef<HTMLInputElement>(null);
  const all = useMemo(() => [...BUILT_IN_PROFILES, ...profiles], [profiles]);
  const selected = all.find((p) => p.id === selectedId) ?? null;

  const answer = <T,>(result: { ok: true; value: T } | { ok: false; message: string }, done: string, then?: (value: T) => void) => {
    if (!result.ok) setStatus({ tone: 'error', text: result.message });
    else {
      setStatus({ tone: 'info', text: done });
      then?.(result.value);
    }
  };
  const canWrite = store !== null && error === null;

  const create = () => {
    if (!store) return;
    answer(store.create({ name: '新しいプロファイル', settings: { ...BUILT_IN_PROFILES[0].settings } }), 'プロファイルを作成しました。', (p) => setSelectedId(p.id));
  };
  const duplicate = () => {
    if (!store || !selected) return;
    answer(store.duplicate(selected.id), 'プロファイルを複製しました。', (p) => setSelectedId(p.id));
  };
  const remove = () => {
    if (!store || !selected) return;
    answer(store.remove(selected.id, selected.revision), 'プロファイルを削除しました。', () => setSelectedId(BUILT_IN_PROFILES[0].id));
  };
  const exportSelected = () => {
    if (!selected) return;
    const url = URL.createObjectURL(new Blob([exportDocument([selected])], { type: 'application/json' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = `${selected.name.replace(/[\\/:*?"<>|]+/g, '_')}.json`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 0);
    setStatus({ tone: 'info', text: `「${selected.name}」を書き出しました。` });
  };
  const importFile = async (file: File) => {
    if (!store) return;
    const parsed = importCandidates(await file.text());
    if (!parsed.ok) {
      setStatus({ tone: 'error', text: parsed.message });
      return;
    }
    answer(store.importProfiles(parsed.candidates), `${parsed.candidates.length} 件のプロファイルを読み込みました。`, (imported) => {
      if (imported[0]) setSelectedId(imported[0].id);
    });
  };

  return (
    <div className="pf-editor-body">
      {error ? (
        <p className="pf-status pf-status-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="pf-editor-columns">
        <div className="pf-list-column">
          <ul className="pf-list" aria-label="プロファイル一覧">
            {all.map((p) => (
              <li key={p.id}>
                <button
                  type="button"
                  className="pf-list-item"
                  aria-current={p.id === selectedId ? 'true' : undefined}
                  onClick={() => {
                    setSelectedId(p.id);
                    setStatus(null);
                  }}
                >
                  {p.name}
                  {p.readOnly ? <span className="ws-muted">（組み込み）</span> : null}
                </button>
              </li>
            ))}
          </ul>
          <div className="pf-list-actions">
            <button type="button" className="ws-button ws-button-small" disabled={!canWrite} onClick={create}>
              新規作成
            </button>
            <button type="button" className="ws-button ws-button-small" disabled={!canWrite || !selected} onClick={duplicate}>
              複製
            </button>
            <button type="button" className="ws-button ws-button-small" disabled={!canWrite || !selected || selected.readOnly} onClick={remove}>
              削除
            </button>
            <button type="button" className="ws-button ws-button-small" disabled={!canWrite} onClick={() => importRef.current?.click()}>
              読み込む…
            </button>
            <button type="button" className="ws-button ws-button-small" disabled={!selected} onClick={exportSelected}>
              書き出す
            </button>
            <input
              ref={importRef}
              type="file"
              accept="application/json,.json"
              hidden
              aria-label="プロファイルのファイルを読み込む"
              onChange={(event) => {
                const file = event.currentTarget.files?.[0];
                event.currentTarget.value = '';
                if (file) void importFile(file);
              }}
            />
          </div>
          {status ? (
            <p className={`pf-status pf-status-${status.tone}`} role={status.tone === 'error' ? 'alert' : 'status'}>
              {status.text}
            </p>
          ) : null}
        </div>
        {selected ? (
          <ProfileForm
            key={selected.id}
            profile={selected}
            canWrite={canWrite}
            onSave={(fields, expectedRevision) => {
              if (!store) return null;
              const saved = store.update(selected.id, expectedRevision, {
                name: fields.name.trim(),
                description: fields.description || null,
                settings: fields.settings,
              });
              answer(saved, 'プロファイルを保存しました。');
              return saved.ok ? saved.value : null;
            }}
          />
        ) : null}
      </div>
    </div>
  );
}

/**
 * Edits one profile. The draft keeps the revision it was started from: a change saved meanwhile in
 * another window is refused by the store with its message instead of being overwritten, and the
 * draft stays as typed.
 */
function ProfileForm({
  profile,
  canWrite,
  onSave,
}: {
  profile: Profile;
  canWrite: boolean;
  onSave: (fields: ProfileDraftFields, expectedRevision: number) => Profile | null;
}) {
  const [draft, setDraft] = useState(() => draftOf(profile));
  const [baseRevision, setBaseRevision] = useState(profile.revision);
  const [sample, setSample] = useState(DEFAULT_SAMPLE);
  const readOnly = profile.readOnly || !canWrite;
  const problems = useMemo(() => draftProblems(draft, profile), [draft, profile]);
  const preview = useMemo(() => previewOf(sample, draft.settings), [sample, draft.settings]);
  const settings = draft.settings;
  const setSettings = (update: (s: ProfileSettings) => ProfileSettings) => setDraft((d) => ({ ...d, settings: update(d.settings) }));
  const setIgnore = (patch: Partial<ProfileSettings['ignore']>) => setSettings((s) => ({ ...s, ignore: { ...s.ignore, ...patch } }));
  const setPattern = (id: string, patch: Partial<IgnorePattern>) => setIgnore({ patterns: settings.ignore.patterns.map((p) => (p.id === id ? { ...p, ...patch } : p)) });
  const setRule = (id: string, patch: Partial<NormalizationRule>) =>
    setSettings((s) => ({ ...s, normalizationRules: s.normalizationRules.map((r) => (r.id === id ? ({ ...r, ...patch } as NormalizationRule) : r)) }));
  const problemAt = (at: string) => problems.find((p) => p.at === at)?.message;

  return (
    <form
      className="pf-form"
      aria-label={`${profile.name} の設定`}
      onSubmit={(event) => {
        event.preventDefault();
        if (readOnly || problems.length > 0) return;
        const saved = onSave(draft, baseRevision);
        if (saved) setBaseRevision(saved.revision);
      }}
    >
      {profile.readOnly ? <p className="ws-muted">{profile.description}</p> : null}
      <fieldset disabled={readOnly} className="pf-fieldset">
        <label className="pf-field">
          名前
          <input value={draft.name} maxLength={512} onChange={(e) => setDraft({ ...draft, name: e.currentTarget.value })} />
        </label>
        {problemAt('name') ? <p className="pf-problem">{problemAt('name')}</p> : null}
        <label className="pf-field">
          説明
          <textarea rows={2} maxLength={4096} value={draft.description} onChange={(e) => setDraft({ ...draft, description: e.currentTarget.value })} />
        </label>
        <label className="pf-field">
          比較の単位
          <select
            value={settings.precision}
            onChange={(e) => {
              const precision = e.currentTarget.value as ProfileSettings['precision'];
              setSettings((s) => ({ ...s, precision }));
            }}
          >
            {Object.entries(PRECISION_LABELS).map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label className="pf-field">
          空白
          <select value={settings.ignore.whitespace} onChange={(e) => setIgnore({ whitespace: e.currentTarget.value as ProfileSettings['ignore']['whitespace'] })}>
            {Object.entries(WHITESPACE_LABELS).map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label className="ws-toggle">
          <input type="checkbox" checked={settings.ignore.ignoreCase} onChange={(e) => setIgnore({ ignoreCase: e.currentTarget.checked })} />
          大文字と小文字を区別しない
        </label>
        <label className="ws-toggle">
          <input type="checkbox" checked={settings.ignore.ignoreLineEndings} onChange={(e) => setIgnore({ ignoreLineEndings: e.currentTarget.checked })} />
          改行コードの違いを無視
        </label>
        <label className="ws-toggle">
          <input type="checkbox" checked={settings.ignore.ignoreBlankLines} onChange={(e) => setIgnore({ ignoreBlankLines: e.currentTarget.checked })} />
          空行を無視
        </label>

        <h3 className="pf-section-title">無視ルール</h3>
        {settings.ignore.patterns.map((pattern, index) => (
          <div key={pattern.id} className="pf-rule" role="group" aria-label={`無視ルール ${index + 1}`}>
            <input aria-label="パターン" placeholder="正規表現" value={pattern.pattern} onChange={(e) => setPattern(pattern.id, { pattern: e.currentTarget.value })} />
            <input aria-label="フラグ" className="pf-flags" placeholder="i" value={pattern.flags} onChange={(e) => setPattern(pattern.id, { flags: e.currentTarget.value })} />
            <select aria-label="対象" value={pattern.scope} onChange={(e) => setPattern(pattern.id, { scope: e.currentTarget.value as IgnorePattern['scope'] })}>
              {Object.entries(SCOPE_LABELS).map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
            <label className="ws-toggle">
              <input type="checkbox" checked={pattern.enabled} onChange={(e) => setPattern(pattern.id, { enabled: e.currentTarget.checked })} />
              有効
            </label>
            <button type="button" className="ws-button ws-button-small" onClick={() => setIgnore({ patterns: settings.ignore.patterns.filter((p) => p.id !== pattern.id) })}>
              削除
            </button>
            {problemAt(`pattern:${pattern.id}`) ? <p className="pf-problem">{problemAt(`pattern:${pattern.id}`)}</p> : null}
          </div>
        ))}
        <button type="button" className="ws-button ws-button-small" onClick={() => setIgnore({ patterns: [...settings.ignore.patterns, newPattern(settings.ignore.patterns)] })}>
          無視ルールを追加
        </button>

        <h3 className="pf-section-title">正規化ルール</h3>
        {settings.normalizationRules.map((rule, index) => (
          <div key={rule.id} className="pf-rule" role="group" aria-label={`正規化ルール ${index + 1}`}>
            <span className="ws-muted">{RULE_KIND_LABELS[rule.kind]}</span>
            {rule.kind === 'regexReplace' ? (
              <>
                <input aria-label="パターン" placeholder="正規表現" value={rule.pattern} onChange={(e) => setRule(rule.id, { pattern: e.currentTarget.value })} />
                <input aria-label="フラグ" className="pf-flags" value={rule.flags} onChange={(e) => setRule(rule.id, { flags: e.currentTarget.value })} />
                <input aria-label="置換後" placeholder="置換後" value={rule.replacement} onChange={(e) => setRule(rule.id, { replacement: e.currentTarget.value })} />
              </>
            ) : rule.kind === 'literalReplace' ? (
              <>
                <input aria-label="検索する文字列" value={rule.search} onChange={(e) => setRule(rule.id, { search: e.currentTarget.value })} />
                <input aria-label="置換後" value={rule.replacement} onChange={(e) => setRule(rule.id, { replacement: e.currentTarget.value })} />
                <label className="ws-toggle">
                  <input type="checkbox" checked={rule.matchCase} onChange={(e) => setRule(rule.id, { matchCase: e.currentTarget.checked })} />
                  大文字と小文字を区別
                </label>
              </>
            ) : rule.kind === 'unicode' ? (
              <select aria-label="正規化形式" value={rule.form} onChange={(e) => setRule(rule.id, { form: e.currentTarget.value as 'NFC' })}>
                {['NFC', 'NFD', 'NFKC', 'NFKD'].map((form) => (
                  <option key={form}>{form}</option>
                ))}
              </select>
            ) : (
              <>
                <input
                  aria-label="入力の形式（カンマ区切り）"
                  value={rule.inputFormats.join(', ')}
                  onChange={(e) => setRule(rule.id, { inputFormats: e.currentTarget.value.split(',').map((f) => f.trim()).filter(Boolean) })}
                />
                <input aria-label="出力の形式" value={rule.outputFormat} onChange={(e) => setRule(rule.id, { outputFormat: e.currentTarget.value })} />
              </>
            )}
            <label className="ws-toggle">
              <input type="checkbox" checked={rule.enabled} onChange={(e) => setRule(rule.id, { enabled: e.currentTarget.checked })} />
              有効
            </label>
            <button type="button" className="ws-button ws-button-small" onClick={() => setSettings((s) => ({ ...s, normalizationRules: s.normalizationRules.filter((r) => r.id !== rule.id) }))}>
              削除
            </button>
            {problemAt(`rule:${rule.id}`) ? <p className="pf-problem">{problemAt(`rule:${rule.id}`)}</p> : null}
          </div>
        ))}
        <span className="pf-add-rules">
          {(Object.keys(RULE_KIND_LABELS) as NormalizationRule['kind'][]).map((kind) => (
            <button
              key={kind}
              type="button"
              className="ws-button ws-button-small"
              onClick={() => setSettings((s) => ({ ...s, normalizationRules: [...s.normalizationRules, newRule(kind, s.normalizationRules)] }))}
            >
              {RULE_KIND_LABELS[kind]}を追加
            </button>
          ))}
        </span>
      </fieldset>

      <h3 className="pf-section-title">プレビュー</h3>
      <div className="pf-preview">
        <label className="pf-field">
          サンプル
          <textarea rows={4} aria-label="サンプル" value={sample} onChange={(e) => setSample(e.currentTarget.value)} />
        </label>
        <div className="pf-field">
          比較に使われるテキスト
          {preview.ok ? (
            <pre className="pf-preview-output" aria-label="変換後のサンプル">
              {preview.text}
            </pre>
          ) : (
            <p className="pf-problem">{preview.message}</p>
          )}
        </div>
      </div>
      {problems.filter((p) => p.at === 'profile' || p.at === 'patterns' || p.at === 'rules').map((p) => (
        <p key={p.at} className="pf-problem" role="alert">
          {p.message}
        </p>
      ))}
      {readOnly ? null : (
        <button type="submit" className="ws-button ws-button-primary" disabled={problems.length > 0}>
          保存
        </button>
      )}
    </form>
  );
}
