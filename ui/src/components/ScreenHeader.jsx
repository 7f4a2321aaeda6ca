// The header of the secondary screens: a link back to the main screen and the title.
export function ScreenHeader({ title, onBack }) {
  return (
    <div className="qv-plans-top">
      <button type="button" className="qv-link" onClick={onBack}>
        ← Назад
      </button>
      <h1 className="qv-title">{title}</h1>
    </div>
  );
}
