import { Spinner } from './Spinner.jsx';

export function Button({
  variant = 'primary',
  className,
  loading = false,
  disabled = false,
  type = 'button',
  children,
  ...rest
}) {
  const classes = ['qv-btn', `qv-btn-${variant}`, className].filter(Boolean).join(' ');
  return (
    <button type={type} className={classes} disabled={disabled || loading} {...rest}>
      {loading ? <Spinner size={16} /> : children}
    </button>
  );
}
