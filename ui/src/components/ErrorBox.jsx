export function ErrorBox({ text }) {
  if (!text) return null;
  return <div className="qv-error">{text}</div>;
}
