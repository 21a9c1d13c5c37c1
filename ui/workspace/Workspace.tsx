export function Workspace() {
  return (
    <section className="workspace-empty" aria-label="比較ワークスペース">
      <h1>比較を始めましょう</h1>
      <p>左右にテキストやファイルを入れると差分を表示します。</p>
    </section>
  );
}
